// The user's input on the display, as the platform's messages.
#ifndef KIT_DISPLAY_INPUT_MESSAGES_H
#define KIT_DISPLAY_INPUT_MESSAGES_H

#include <SDL.h>

#include <string>

#include <Message.h>

namespace kit {

// The platform's modifier bits for SDL's: Shift, Control, Alt as the
// command key, the logo key as the option key, and the locks.
uint32 input_modifiers(uint16 sdlModifiers);
// The platform's mouse button bit for an SDL button, 0 for none.
uint32 input_button(uint8 sdlButton);

// The bytes a key gives when it types no text of its own (arrows, Return,
// Escape, function keys, ...), empty for keys that type text or none.
std::string input_key_bytes(const SDL_Keysym& key);
// The bytes of a key that should have typed text but gave none (Control
// held, say): its character, a control character with Control.
std::string input_fallback_bytes(const SDL_Keysym& key);

// B_KEY_DOWN or B_KEY_UP: "when", "key" (the display's code of the key: the
// USB usage code through SDL, the key code on X), "modifiers", "bytes" and
// one "byte" per byte, "raw_char" (the key's character unshifted where it
// types one, else its first byte), and "be:key_repeat" for a repeat.
BMessage input_key_message(uint32 what, int32 key, uint32 modifiers, int32 rawChar,
	const std::string& bytes, bool repeat);
// The same for an SDL key.
BMessage input_key_message(uint32 what, const SDL_Keysym& key, const std::string& bytes,
	bool repeat);

// B_MOUSE_DOWN, B_MOUSE_UP, B_MOUSE_MOVED: "when", "where" (window
// coordinates), "buttons" (held after the event), "modifiers"; "clicks" for
// a press.
BMessage input_mouse_message(uint32 what, int32 x, int32 y, uint32 buttons, uint32 modifiers,
	int32 clicks);

// B_MOUSE_WHEEL_CHANGED: "when", "where", "be:wheel_delta_x" and
// "be:wheel_delta_y", positive to the right and towards the user (down the
// page), "modifiers" (Shift turns a wheel sideways).
BMessage input_wheel_message(BPoint where, float deltaX, float deltaY, uint32 modifiers);
// The same for SDL's wheel.
BMessage input_wheel_message(const SDL_MouseWheelEvent& wheel);

} // namespace kit

#endif
