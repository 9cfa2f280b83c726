// The fitting works on a copy of at most 255 bytes and cuts it at byte
// positions, halving first so that the one-byte steps start near the final
// length: about log2(n) measurements, then a few.
#include "utils/text_fit.h"

#include <string.h>

#include <View.h>

namespace {

const int kCopyBytes = 255;
// The ellipsis writes "..." and a NUL from the cut on, and the cut can lie at
// the copy's end.
const int kCopySize = kCopyBytes + 1 + 4;

} // namespace

float utils_FontHeight(BView* view)
{
	font_height height;
	view->GetFontHeight(&height);
	return height.ascent + height.descent + height.leading;
}

void utils_TextRect(BView* view, BRect rect, const char* text, signed char alignment)
{
	if (view == NULL || text == NULL)
		return;
	font_height height;
	view->GetFontHeight(&height);
	float y = rect.top + (rect.bottom - rect.top) * 0.5f - (height.ascent + height.descent) * 0.5f
		+ height.ascent;
	float width = rect.right - rect.left;

	char copy[kCopySize];
	const char* drawn = text;
	float drawnWidth = view->StringWidth(text);
	if (drawnWidth > width) {
		memset(copy, 0, sizeof(copy));
		strncpy(copy, text, kCopyBytes);
		copy[kCopyBytes] = '\0';
		int n = (int)strlen(copy);
		// A copy shorter than three bytes starts at its beginning instead of
		// before it.
		int k = n >= 3 ? n - 3 : 0;
		char c = copy[k];

		while (k > 1 && view->StringWidth(copy) > width) {
			copy[k] = c;
			k /= 2;
			c = copy[k];
			copy[k] = '\0';
		}

		copy[k] = '\0';
		// The growing stops at the copy's end: a 255-byte copy of a longer
		// text can be narrower than the width.
		while (k < n && view->StringWidth(copy) < width) {
			copy[k] = c;
			k++;
			c = copy[k];
			copy[k] = '\0';
		}

		copy[k] = c;
		while (k > 1 && view->StringWidth(copy) > width) {
			copy[k] = '.';
			copy[k + 1] = '.';
			copy[k + 2] = '.';
			copy[k + 3] = '\0';
			k--;
		}

		k++;
		while (k >= 0 && view->StringWidth(copy) > width) {
			copy[k] = '\0';
			k--;
		}
		drawn = copy;
		drawnWidth = view->StringWidth(copy);
	}

	float x;
	if (alignment == 1)
		x = rect.left + (rect.right - rect.left) * 0.5f - drawnWidth * 0.5f;
	else if (alignment == 2)
		x = rect.right - drawnWidth;
	else
		x = rect.left;
	view->DrawString(drawn, BPoint(x, y));
}
