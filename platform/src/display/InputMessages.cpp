/*
 * Translates SDL's keys, buttons, modifiers and wheel into the platform's constants and builds the
 * messages a window receives. The functions keep no state: the caller chooses a key's bytes, from
 * typed text, input_key_bytes() or input_fallback_bytes(), and passes them to input_key_message().
 * The overloads taking SDL types work out the plain values and pass them to the general ones,
 * which know nothing of SDL.
 */
#include "display/InputMessages.h"
#include "display/SdlLibrary.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <OS.h>
#include <View.h>

namespace kit {

uint32 input_modifiers(uint16 sdl)
{
	uint32 modifiers = 0;
	// Each side of a modifier sets the common bit and its own: left Shift with Caps Lock gives
	// B_SHIFT_KEY, B_LEFT_SHIFT_KEY and B_CAPS_LOCK together.
	struct {
		uint16 sdl;
		uint32 kit;
	} const table[] = {
		{KMOD_LSHIFT, B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
		{KMOD_RSHIFT, B_SHIFT_KEY | B_RIGHT_SHIFT_KEY},
		{KMOD_LCTRL, B_CONTROL_KEY | B_LEFT_CONTROL_KEY},
		{KMOD_RCTRL, B_CONTROL_KEY | B_RIGHT_CONTROL_KEY},
		{KMOD_LALT, B_COMMAND_KEY | B_LEFT_COMMAND_KEY},
		{KMOD_RALT, B_COMMAND_KEY | B_RIGHT_COMMAND_KEY},
		{KMOD_LGUI, B_OPTION_KEY | B_LEFT_OPTION_KEY},
		{KMOD_RGUI, B_OPTION_KEY | B_RIGHT_OPTION_KEY},
		{KMOD_CAPS, B_CAPS_LOCK},
		{KMOD_NUM, B_NUM_LOCK},
		{KMOD_SCROLL, B_SCROLL_LOCK},
	};
	for (const auto& entry : table) {
		if ((sdl & entry.sdl) != 0)
			modifiers |= entry.kit;
	}
	return modifiers;
}

uint32 input_button(uint8 button)
{
	switch (button) {
	case SDL_BUTTON_LEFT:
		return B_PRIMARY_MOUSE_BUTTON;
	case SDL_BUTTON_RIGHT:
		return B_SECONDARY_MOUSE_BUTTON;
	case SDL_BUTTON_MIDDLE:
		return B_TERTIARY_MOUSE_BUTTON;
	// The side buttons take the next free bits after the three named ones, so that held buttons
	// can be combined in one mask.
	case SDL_BUTTON_X1:
		return 0x08;
	case SDL_BUTTON_X2:
		return 0x10;
	}
	return 0;
}

std::string input_key_bytes(const SDL_Keysym& key)
{
	switch (key.sym) {
	case SDLK_BACKSPACE:
		return std::string(1, B_BACKSPACE);
	case SDLK_RETURN:
	case SDLK_RETURN2:
	case SDLK_KP_ENTER:
		return std::string(1, B_RETURN);
	case SDLK_TAB:
		return std::string(1, B_TAB);
	case SDLK_ESCAPE:
		return std::string(1, B_ESCAPE);
	case SDLK_LEFT:
		return std::string(1, B_LEFT_ARROW);
	case SDLK_RIGHT:
		return std::string(1, B_RIGHT_ARROW);
	case SDLK_UP:
		return std::string(1, B_UP_ARROW);
	case SDLK_DOWN:
		return std::string(1, B_DOWN_ARROW);
	case SDLK_INSERT:
		return std::string(1, B_INSERT);
	case SDLK_DELETE:
		return std::string(1, B_DELETE);
	case SDLK_HOME:
		return std::string(1, B_HOME);
	case SDLK_END:
		return std::string(1, B_END);
	case SDLK_PAGEUP:
		return std::string(1, B_PAGE_UP);
	case SDLK_PAGEDOWN:
		return std::string(1, B_PAGE_DOWN);
	}
	// SDL's codes for F1 to F12 and F13 to F24 are two separate ranges. These keys share one byte,
	// so a receiver tells them apart by the message's "key".
	if ((key.sym >= SDLK_F1 && key.sym <= SDLK_F12) || (key.sym >= SDLK_F13 && key.sym <= SDLK_F24)
		|| key.sym == SDLK_PRINTSCREEN || key.sym == SDLK_SCROLLLOCK || key.sym == SDLK_PAUSE)
		return std::string(1, B_FUNCTION_KEY);
	return std::string();
}

std::string input_fallback_bytes(const SDL_Keysym& key)
{
	// Key codes of keys that type a character are that character, unshifted.
	if (key.sym < 0x20 || key.sym > 0x7e)
		return std::string();
	char c = (char)key.sym;
	// Control is tested before Shift, so Control+C and Control+Shift+C both give 0x63 & 0x1f =
	// 0x03. Shift alone turns 'a' into 'A'; digits and signs stay unshifted, as their shifted
	// forms depend on the keyboard layout.
	if (c >= 'a' && c <= 'z') {
		if ((key.mod & KMOD_CTRL) != 0)
			return std::string(1, (char)(c & 0x1f));
		if ((key.mod & KMOD_SHIFT) != 0)
			c = (char)(c - 'a' + 'A');
	}
	return std::string(1, c);
}

BMessage input_key_message(uint32 what, int32 key, uint32 modifiers, int32 rawChar,
	const std::string& bytes, bool repeat)
{
	BMessage message(what);
	message.AddInt64("when", system_time());
	message.AddInt32("key", key);
	message.AddInt32("modifiers", (int32)modifiers);
	message.AddString("bytes", bytes.c_str());
	// A character of several UTF-8 bytes gives several "byte" entries, in order.
	for (char byte : bytes)
		message.AddInt8("byte", (int8)byte);
	// A key without bytes reports 0 here, whatever rawChar was passed.
	message.AddInt32("raw_char", bytes.empty() ? 0 : rawChar);
	if (repeat)
		message.AddInt32("be:key_repeat", 1);
	return message;
}

BMessage input_key_message(uint32 what, const SDL_Keysym& key, const std::string& bytes,
	bool repeat)
{
	// Shift+A has sym 0x61 and bytes "A", so raw is 0x61. An arrow key's sym lies outside the
	// range and its first byte is taken; the cast through uint8 keeps a byte such as 0xc3 at 195
	// instead of a negative number.
	int32 raw = key.sym >= 0x20 && key.sym <= 0x7e ? (int32)key.sym
		: bytes.empty()                            ? 0
												   : (int32)(uint8)bytes[0];
	return input_key_message(what, (int32)key.scancode, input_modifiers(key.mod), raw, bytes,
		repeat);
}

BMessage input_mouse_message(uint32 what, int32 x, int32 y, uint32 buttons, uint32 modifiers,
	int32 clicks)
{
	BMessage message(what);
	message.AddInt64("when", system_time());
	message.AddPoint("where", BPoint(x, y));
	message.AddInt32("buttons", (int32)buttons);
	message.AddInt32("modifiers", (int32)modifiers);
	if (what == B_MOUSE_DOWN)
		message.AddInt32("clicks", clicks);
	return message;
}

BMessage input_wheel_message(BPoint where, float deltaX, float deltaY, uint32 modifiers)
{
	BMessage message(B_MOUSE_WHEEL_CHANGED);
	message.AddInt64("when", system_time());
	message.AddPoint("where", where);
	message.AddFloat("be:wheel_delta_x", deltaX);
	message.AddFloat("be:wheel_delta_y", deltaY);
	message.AddInt32("modifiers", (int32)modifiers);
	return message;
}

BMessage input_wheel_message(const SDL_MouseWheelEvent& wheel)
{
	// SDL counts up the page as positive; the platform counts down the page.
	float flip = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
	// One notch up has preciseY 1 and becomes -1; with a flipped direction SDL's sign is already
	// reversed, and the two changes cancel. The wheel event carries no modifiers, so they are
	// asked of SDL.
	return input_wheel_message(BPoint(wheel.mouseX, wheel.mouseY), flip * wheel.preciseX,
		-flip * wheel.preciseY, input_modifiers((uint16)sdl().SDL_GetModState()));
}

} // namespace kit
