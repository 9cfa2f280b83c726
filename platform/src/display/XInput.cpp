/*
 * Turns X modifier states, button numbers and key symbols into the kit's constants, and characters
 * into UTF-8. The functions share no state and may be called in any order. A key symbol has two
 * ways to go: x_input_key_bytes answers for keys with a fixed byte, and x_input_keysym_character
 * gives a code that x_input_utf8 can encode. An empty string or 0 means there is no result.
 */
#include "display/XInput.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <InterfaceDefs.h>
#include <View.h>

namespace kit {

uint32 x_input_modifiers(unsigned int state)
{
	// State bits without a row here, such as those of held mouse buttons, are dropped. ShiftMask
	// with Mod2Mask gives B_SHIFT_KEY | B_NUM_LOCK.
	struct {
		unsigned int x;
		uint32 kit;
	} const table[] = {
		{ShiftMask, B_SHIFT_KEY},
		{ControlMask, B_CONTROL_KEY},
		{Mod1Mask, B_COMMAND_KEY},
		{Mod4Mask, B_OPTION_KEY},
		{LockMask, B_CAPS_LOCK},
		{Mod2Mask, B_NUM_LOCK},
	};
	uint32 modifiers = 0;
	for (const auto& entry : table) {
		if ((state & entry.x) != 0)
			modifiers |= entry.kit;
	}
	return modifiers;
}

uint32 x_input_button(unsigned int button)
{
	// X counts the middle button as 2 and the right one as 3, so the tertiary bit comes before the
	// secondary one.
	switch (button) {
	case Button1:
		return B_PRIMARY_MOUSE_BUTTON;
	case Button2:
		return B_TERTIARY_MOUSE_BUTTON;
	case Button3:
		return B_SECONDARY_MOUSE_BUTTON;
	case 8:
		return 0x08;
	case 9:
		return 0x10;
	}
	return 0;
}

std::string x_input_key_bytes(unsigned long keysym)
{
	switch (keysym) {
	case XK_BackSpace:
		return std::string(1, B_BACKSPACE);
	case XK_Return:
	case XK_KP_Enter:
		return std::string(1, B_RETURN);
	case XK_Tab:
	case XK_ISO_Left_Tab:
		return std::string(1, B_TAB);
	case XK_Escape:
		return std::string(1, B_ESCAPE);
	case XK_Left:
	case XK_KP_Left:
		return std::string(1, B_LEFT_ARROW);
	case XK_Right:
	case XK_KP_Right:
		return std::string(1, B_RIGHT_ARROW);
	case XK_Up:
	case XK_KP_Up:
		return std::string(1, B_UP_ARROW);
	case XK_Down:
	case XK_KP_Down:
		return std::string(1, B_DOWN_ARROW);
	case XK_Insert:
	case XK_KP_Insert:
		return std::string(1, B_INSERT);
	case XK_Delete:
	case XK_KP_Delete:
		return std::string(1, B_DELETE);
	case XK_Home:
	case XK_KP_Home:
		return std::string(1, B_HOME);
	case XK_End:
	case XK_KP_End:
		return std::string(1, B_END);
	case XK_Prior:
	case XK_KP_Prior:
		return std::string(1, B_PAGE_UP);
	case XK_Next:
	case XK_KP_Next:
		return std::string(1, B_PAGE_DOWN);
	case XK_Print:
	case XK_Scroll_Lock:
	case XK_Pause:
		return std::string(1, B_FUNCTION_KEY);
	}
	// These keys all give the same byte, so it does not tell F1 from F2.
	if (keysym >= XK_F1 && keysym <= XK_F24)
		return std::string(1, B_FUNCTION_KEY);
	return std::string();
}

uint32 x_input_keysym_character(unsigned long keysym)
{
	if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
		return (uint32)keysym;
	// The euro sign arrives as 0x010020ac and leaves as 0x20ac.
	if (keysym >= 0x01000000 && keysym <= 0x0110ffff)
		return (uint32)(keysym - 0x01000000);
	return 0;
}

std::string x_input_utf8(uint32 c)
{
	std::string out;
	if (c == 0 || c > 0x10ffff)
		return out;
	if (c < 0x80) {
		out += (char)c;
	} else if (c < 0x800) {
		// For 0xe9 the lead byte is 0xc0 | 3 = 0xc3 and the next 0x80 | 0x29 = 0xa9.
		out += (char)(0xc0 | (c >> 6));
		out += (char)(0x80 | (c & 0x3f));
	} else if (c < 0x10000) {
		out += (char)(0xe0 | (c >> 12));
		out += (char)(0x80 | ((c >> 6) & 0x3f));
		out += (char)(0x80 | (c & 0x3f));
	} else {
		out += (char)(0xf0 | (c >> 18));
		out += (char)(0x80 | ((c >> 12) & 0x3f));
		out += (char)(0x80 | ((c >> 6) & 0x3f));
		out += (char)(0x80 | (c & 0x3f));
	}
	return out;
}

} // namespace kit
