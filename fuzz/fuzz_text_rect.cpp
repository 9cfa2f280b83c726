// Text fitting on any bytes, widths and alignment codes: what is drawn fits
// (or is empty), comes from the text, and the text is left as it was.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <View.h>
#include <Window.h>
#include <kit/Observe.h>

#include "utils/text_fit.h"

namespace {

BView* fitting_view()
{
	static BView* view = [] {
		BWindow* window = new BWindow(BRect(0, 0, 199, 39), "fuzz", B_TITLED_WINDOW, 0);
		BView* made = new BView(BRect(0, 0, 199, 39), "fit", B_FOLLOW_ALL, B_WILL_DRAW);
		window->AddChild(made);
		kit_view_record_text(made, true);
		return made;
	}();
	return view;
}

} // namespace

// fontconfig loses a block while it reads its configuration: its leak.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 4)
		return 0;
	// Widths from -64 to 959 in quarter pixels, a code, a size.
	float width = (float)(((data[0] << 8) | data[1]) % 4096) / 4 - 64;
	signed char alignment = (signed char)data[2];
	float fontSize = 6 + data[3] % 24;
	size_t length = size - 4;
	char* text = static_cast<char*>(malloc(length + 1));
	memcpy(text, data + 4, length);
	text[length] = '\0';
	std::string before(text);

	BView* view = fitting_view();
	view->SetFontSize(fontSize);
	kit_view_take_drawn_text(view);
	utils_TextRect(view, BRect(3, 4, 3 + width, 30), text, alignment);
	std::vector<kit_drawn_text> drawn = kit_view_take_drawn_text(view);
	if (drawn.size() != 1 || before != text)
		abort();
	const std::string& shown = drawn[0].text;
	if (!shown.empty() && shown != before && view->StringWidth(shown.c_str()) > width)
		abort();
	// A prefix of the text's first 255 bytes, with or without "...".
	std::string body = shown;
	if (shown != before && body.size() >= 3 && body.compare(body.size() - 3, 3, "...") == 0
		&& before.compare(0, body.size(), body) != 0)
		body.resize(body.size() - 3);
	if (shown != before && (body.size() > 255 || before.compare(0, body.size(), body) != 0))
		abort();
	free(text);
	return 0;
}
