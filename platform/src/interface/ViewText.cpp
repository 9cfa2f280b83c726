// Text in views: the view's font, measuring, and glyphs put on the frame
// buffer. Drawing rounds the start point to the pixel grid as every other
// drawing call does; the glyphs then follow the font's whole-pixel advances.
#include <View.h>

#include <math.h>
#include <string.h>

#include <Window.h>

#include "interface/DrawContext.h"
#include "interface/FontFace.h"
#include "interface/TextLayout.h"

namespace {

const size_t kMaxRecordedText = 4096;

size_t text_length(const char* string, int32 length)
{
	return length < 0 ? strlen(string) : strnlen(string, (size_t)length);
}

} // namespace

void BView::SetFont(const BFont* font, uint32 mask)
{
	if (font == NULL)
		return;
	BFont& mine = fViewData->font;
	if ((mask & B_FONT_ALL) == B_FONT_ALL) {
		mine = *font;
		return;
	}
	if ((mask & B_FONT_FAMILY_AND_STYLE) != 0) {
		memcpy(mine.fFamily, font->fFamily, sizeof(mine.fFamily));
		memcpy(mine.fStyle, font->fStyle, sizeof(mine.fStyle));
		mine.fFace = font->fFace;
		mine.fResolved.store(font->fResolved.load());
	} else if ((mask & B_FONT_FACE) != 0) {
		mine.SetFace(font->Face());
	}
	if ((mask & B_FONT_SIZE) != 0)
		mine.fSize = font->fSize;
}

void BView::GetFont(BFont* font) const
{
	if (font != NULL)
		*font = fViewData->font;
}

void BView::SetFontSize(float size)
{
	fViewData->font.SetSize(size);
}

void BView::GetFontHeight(font_height* height) const
{
	fViewData->font.GetHeight(height);
}

float BView::StringWidth(const char* string) const
{
	return StringWidth(string, -1);
}

float BView::StringWidth(const char* string, int32 length) const
{
	fViewData->widthCount++;
	return fViewData->font.StringWidth(string, length);
}

void BView::GetStringWidths(const char* stringArray[], const int32 lengthArray[], int32 numStrings,
	float widthArray[]) const
{
	if (numStrings > 0)
		fViewData->widthCount += numStrings;
	fViewData->font.GetStringWidths(stringArray, lengthArray, numStrings, widthArray);
}

void BView::DrawString(const char* string, escapement_delta* delta)
{
	DrawString(string, -1, fViewData->penLocation, delta);
}

void BView::DrawString(const char* string, BPoint location, escapement_delta* delta)
{
	DrawString(string, -1, location, delta);
}

void BView::DrawString(const char* string, int32 length, escapement_delta* delta)
{
	DrawString(string, length, fViewData->penLocation, delta);
}

void BView::DrawString(const char* string, int32 length, BPoint location, escapement_delta* delta)
{
	if (string == NULL)
		return;
	size_t bytes = text_length(string, length);
	if (fViewData->recordText.load(std::memory_order_relaxed)) {
		std::lock_guard<std::mutex> guard(fViewData->textRecordLock);
		if (fViewData->recordText) {
			std::vector<std::pair<std::string, BPoint>>& drawn = fViewData->drawnText;
			if (drawn.size() >= kMaxRecordedText)
				drawn.erase(drawn.begin());
			drawn.push_back(std::make_pair(std::string(string, bytes), location));
		}
	}

	const BFont& font = fViewData->font;
	kit::FontFace* face = font.Face_();
	float advance = 0;
	if (face != NULL) {
		kit::DrawContext context(this, B_SOLID_HIGH);
		if (context.Painter() == NULL) {
			advance = kit::layout_text(face, font.Size(), string, bytes, delta, NULL);
		} else {
			// One list per thread, kept between calls: a page draws word by
			// word, and an allocation per word would cost more than its glyphs.
			static thread_local std::vector<kit::PlacedGlyph> glyphs;
			glyphs.clear();
			advance = kit::layout_text(face, font.Size(), string, bytes, delta, &glyphs);
			int32 start = context.X(location.x);
			int32 baseline = context.Y(location.y);
			for (const kit::PlacedGlyph& glyph : glyphs) {
				const kit::GlyphBitmap& bitmap = *glyph.bitmap;
				// Without a delta the pen starts on whole pixels; shaped
				// glyphs round each to the nearest.
				int32 x = delta == NULL ? start + (int32)lround(glyph.pen)
										: context.X((float)(location.x + glyph.pen));
				int32 top = baseline - bitmap.top - (int32)lround(glyph.rise);
				if (bitmap.color) {
					context.Painter()->DrawColor(x + bitmap.left, top, bitmap.width, bitmap.height,
						bitmap.stride, bitmap.coverage.data());
				} else {
					context.Painter()->FillCoverage(x + bitmap.left, top, bitmap.width,
						bitmap.height, bitmap.stride, bitmap.coverage.data());
				}
			}
			glyphs.clear();
		}
	}
	fViewData->penLocation = BPoint(location.x + advance, location.y);
}
