// The user's input on an X server, in the platform's terms; the messages are
// made by InputMessages.h.
#ifndef KIT_DISPLAY_X_INPUT_H
#define KIT_DISPLAY_X_INPUT_H

#include <string>

#include <SupportDefs.h>

namespace kit {

// The platform's modifier bits for an X event's state: Shift, Control, Alt
// (Mod1) as the command key, the logo key (Mod4) as the option key, and the
// locks (Lock, Mod2 as Num Lock).
uint32 x_input_modifiers(unsigned int state);
// The platform's mouse button bit for an X button, 0 for none (and for the
// wheel's buttons 4 to 7).
uint32 x_input_button(unsigned int button);

// The bytes a key gives when it types no text of its own (arrows, Return,
// Escape, function keys, ...), empty for keys that type text or none.
std::string x_input_key_bytes(unsigned long keysym);
// The character a key symbol types, 0 when it types none: the Latin-1 ones
// are their own code, those of the Unicode range carry theirs.
uint32 x_input_keysym_character(unsigned long keysym);
// A character as UTF-8 (nothing for 0 or one beyond Unicode).
std::string x_input_utf8(uint32 character);

} // namespace kit

#endif
