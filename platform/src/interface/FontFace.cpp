/*
 * Turns text into widths and glyph bitmaps with one FreeType face, keeping what it computes. A
 * requested size is rounded to a strike, which holds the FreeType size, the line height and the
 * glyphs met at that size. Plain text goes through Walk, which decodes UTF-8, looks glyphs up and
 * adds kerning, both for measuring and for layout; text that Walk refuses can go through Shape,
 * whose glyphs Bitmaps then renders. The FreeType face has one active size and one glyph slot, so
 * the public methods that touch them hold fLock, and the private helpers expect it to be held
 * already.
 */
#include "interface/FontFace.h"

#include <math.h>
#include <string.h>

#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>

#include "interface/TextLibraries.h"

namespace kit {

namespace {

	// Sorted, inclusive.
	const uint32 kShapedRanges[][2] = {
		{0x0300, 0x036F}, // combining marks
		{0x0483, 0x0489}, // Cyrillic marks
		{0x0591, 0x08FF}, // Hebrew, Arabic, Syriac, Thaana, NKo, ...
		{0x0900, 0x0DFF}, // the Indic scripts
		{0x0E00, 0x0FFF}, // Thai, Lao, Tibetan
		{0x1000, 0x109F}, // Myanmar
		{0x1100, 0x11FF}, // conjoining Hangul jamo
		{0x1780, 0x18AF}, // Khmer, Mongolian
		{0x1A00, 0x1CFF}, {0x1DC0, 0x1DFF},
		{0x200B, 0x200F}, // zero widths, joiners, direction marks
		{0x202A, 0x202E}, {0x2066, 0x2069}, {0x20D0, 0x20FF}, // combining marks for symbols
		{0xA800, 0xABFF}, {0xD7B0, 0xD7FF},
		{0xFB1D, 0xFDFF}, // Hebrew and Arabic presentation forms
		{0xFE00, 0xFE0F}, // variation selectors
		{0xFE20, 0xFE2F}, {0xFE70, 0xFEFF}, {0x10800, 0x10FFF}, // right-to-left scripts of the past
		{0x11000, 0x11FFF}, {0x1F000, 0x1FAFF}, // emoji
		{0xE0000, 0xE01EF}, // tags, variation selectors
	};

	// A colour bitmap scaled down (or up) by averaging the source pixels
	// each target pixel covers; premultiplied, so edges stay clean.
	void scale_color(const uint8* from, int32 width, int32 height, int32 pitch, double scale,
		GlyphBitmap* to)
	{
		// A tiny scale still gives one pixel each way, so the divisions by outWidth and outHeight
		// below cannot be by zero.
		int32 outWidth = std::max(1, (int32)lround(width * scale));
		int32 outHeight = std::max(1, (int32)lround(height * scale));
		to->width = outWidth;
		to->height = outHeight;
		to->stride = outWidth * 4;
		to->coverage.assign((size_t)to->stride * outHeight, 0);
		for (int32 y = 0; y < outHeight; y++) {
			// Source rows y0 up to, but not including, y1 feed target row y. Shrinking 5 rows to 2
			// takes rows 0-1, then 2-4. The product is 64-bit so that it cannot overflow before
			// the division.
			int32 y0 = (int32)((int64)y * height / outHeight);
			// When enlarging, the range can come out empty, so it is widened to one row: 2 rows to
			// 3 reads rows 0, 0 and 1. This also keeps n above zero.
			int32 y1 = std::max(y0 + 1, (int32)((int64)(y + 1) * height / outHeight));
			for (int32 x = 0; x < outWidth; x++) {
				int32 x0 = (int32)((int64)x * width / outWidth);
				int32 x1 = std::max(x0 + 1, (int32)((int64)(x + 1) * width / outWidth));
				uint32 sum[4] = {0, 0, 0, 0};
				for (int32 sy = y0; sy < y1; sy++) {
					// The pitch may be negative, and `from` is the top row either way, so the
					// offset has to be computed signed.
					const uint8* p = from + (ptrdiff_t)sy * pitch + x0 * 4;
					for (int32 sx = x0; sx < x1; sx++, p += 4) {
						// FreeType's order is blue, green, red, alpha.
						sum[0] += p[2];
						sum[1] += p[1];
						sum[2] += p[0];
						sum[3] += p[3];
					}
				}
				// Adding n / 2 before dividing rounds to nearest instead of darkening every
				// average.
				uint32 n = (uint32)((y1 - y0) * (x1 - x0));
				uint8* out = &to->coverage[(size_t)y * to->stride + x * 4];
				for (int i = 0; i < 4; i++)
					out[i] = (uint8)((sum[i] + n / 2) / n);
			}
		}
	}

} // namespace

// A binary search, so kShapedRanges must stay sorted and its ranges must not overlap when one is
// added.
bool needs_shaping(uint32 code)
{
	// Latin text, the bulk of many strings, leaves before the search; this bound must not exceed
	// the start of the table's first range.
	if (code < 0x0300)
		return false;
	size_t low = 0, high = sizeof(kShapedRanges) / sizeof(kShapedRanges[0]);
	while (low < high) {
		size_t middle = (low + high) / 2;
		if (code < kShapedRanges[middle][0])
			high = middle;
		else if (code > kShapedRanges[middle][1])
			low = middle + 1;
		else
			return true;
	}
	return false;
}

// The caller must pass *text < end, since the lead byte is read before any check. Example: E2 82
// AC starts with 2, becomes 0x82 after the second byte and 0x20AC after the third.
uint32 next_code_point(const uint8** text, const uint8* end)
{
	const uint8* p = *text;
	uint8 lead = *p++;
	if (lead < 0x80) {
		*text = p;
		return lead;
	}
	int needed;
	uint32 code;
	// The range allowed for the next byte. Only the second byte of a sequence can be narrowed
	// further, which is how overlong forms, surrogates and values past U+10FFFF are refused
	// without checking the finished code.
	uint8 low = 0x80, high = 0xBF;
	if (lead >= 0xC2 && lead <= 0xDF) {
		needed = 1;
		code = lead & 0x1F;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		needed = 2;
		code = lead & 0x0F;
		if (lead == 0xE0)
			low = 0xA0; // overlong
		else if (lead == 0xED)
			high = 0x9F; // surrogates
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		needed = 3;
		code = lead & 0x07;
		if (lead == 0xF0)
			low = 0x90; // overlong
		else if (lead == 0xF4)
			high = 0x8F; // past U+10FFFF
	} else {
		*text = p;
		// Stray continuation bytes, C0, C1 and F5 upwards cannot start a character; just that one
		// byte is consumed.
		return 0xFFFD;
	}
	for (int i = 0; i < needed; i++) {
		// The offending byte is not consumed, so it is decoded afresh by the next call: E2 41
		// gives U+FFFD and then 'A'.
		if (p >= end || *p < low || *p > high) {
			*text = p;
			return 0xFFFD;
		}
		code = (code << 6) | (*p++ & 0x3F);
		low = 0x80;
		high = 0xBF;
	}
	*text = p;
	return code;
}

FontFace::FontFace(FT_Face face, bool embolden)
	: fFace(face), fFamily(face->family_name != NULL ? face->family_name : ""),
	  fStyle(face->style_name != NULL ? face->style_name : ""), fFlags(0),
	  fKerning(FT_HAS_KERNING(face) && FT_IS_SCALABLE(face)), fColor(FT_HAS_COLOR(face)),
	  fEmbolden(embolden && FT_IS_SCALABLE(face) && !FT_HAS_COLOR(face)),
	  fLoadFlags((FT_IS_SCALABLE(face) ? FT_LOAD_TARGET_LIGHT : FT_LOAD_DEFAULT)
		  | (FT_HAS_COLOR(face) ? FT_LOAD_COLOR : 0))
{
	// Kerning indexes this table without a check, so it may be called only when fKerning is set.
	if (fKerning)
		fKerningPairs.reset(new KerningPair[kKerningSlots]);
	if (face->style_flags & FT_STYLE_FLAG_BOLD)
		fFlags |= B_BOLD_FACE;
	if (face->style_flags & FT_STYLE_FLAG_ITALIC)
		fFlags |= B_ITALIC_FACE;
	// The flags describe the face as its file does: a regular face that is emboldened still
	// reports B_REGULAR_FACE.
	if (fFlags == 0)
		fFlags = B_REGULAR_FACE;
}

FontFace::~FontFace()
{
	// A shaper was made by the library, which stays loaded.
	if (fShaper != NULL)
		harfbuzz_library()->hb_font_destroy(fShaper);
	// The strikes' FT_Size objects are not released one by one, because FT_Done_Face frees the
	// sizes that belong to the face.
	fStrikes.clear();
	FT_Done_Face(fFace);
}

// Finds or makes the strike for a size. The pointer holds only until a later call, which may evict
// that strike, so callers fetch it once under the lock and do not keep it past the lock.
FontFace::Strike* FontFace::StrikeFor(float size)
{
	fUseClock++;
	int32 key = (int32)lround(size * 64);
	// The key is the size in 64ths of a pixel, held between 1 and 1000 pixels: 12.5 becomes 800,
	// and 0.25 becomes 16 and is raised to 64.
	key = key < 64 ? 64 : (key > 64000 ? 64000 : key);
	if (fLastStrike != NULL && fLastStrike->key == key) {
		fLastStrike->lastUse = fUseClock;
		return fLastStrike;
	}
	auto found = fStrikes.find(key);
	if (found != fStrikes.end()) {
		fLastStrike = found->second.get();
		fLastStrike->lastUse = fUseClock;
		return fLastStrike;
	}

	// Makes room by dropping the least recently used strike. Its bitmaps are taken off
	// fBitmapBytes first, or the total would keep counting memory that is gone.
	if (fStrikes.size() >= kMaxStrikes) {
		auto oldest = fStrikes.begin();
		for (auto it = fStrikes.begin(); it != fStrikes.end(); ++it) {
			if (it->second->lastUse < oldest->second->lastUse)
				oldest = it;
		}
		for (auto* glyphs : {&oldest->second->glyphs, &oldest->second->byIndex}) {
			for (auto& glyph : *glyphs) {
				if (glyph.second.bitmap)
					fBitmapBytes -= glyph.second.bitmap->coverage.size();
			}
		}
		// Without this the shortcut at the top would compare against a freed strike.
		if (fLastStrike == oldest->second.get())
			fLastStrike = NULL;
		FT_Done_Size(oldest->second->size);
		fStrikes.erase(oldest);
	}

	std::unique_ptr<Strike> strike(new Strike);
	strike->key = key;
	strike->lastUse = fUseClock;
	// When FreeType cannot make the size, the strike is kept all the same with a NULL size: its
	// height and advances are zero and it has no bitmaps, and the failure is not retried on every
	// call.
	if (FT_New_Size(fFace, &strike->size) == 0) {
		FT_Activate_Size(strike->size);
		if (FT_IS_SCALABLE(fFace)) {
			// At 72 dpi a point is a pixel, so the key can be passed as it is.
			FT_Set_Char_Size(fFace, 0, key, 72, 72);
		} else if (fFace->num_fixed_sizes > 0) {
			// A bitmap face has the sizes it was drawn at: the nearest one.
			int best = 0;
			for (int i = 1; i < fFace->num_fixed_sizes; i++) {
				if (labs(fFace->available_sizes[i].y_ppem - key)
					< labs(fFace->available_sizes[best].y_ppem - key))
					best = i;
			}
			FT_Select_Size(fFace, best);
			// Colour glyphs (emoji) come in one large size: scaled to fit.
			if (fColor && fFace->available_sizes[best].y_ppem > 0)
				strike->scale = (double)key / fFace->available_sizes[best].y_ppem;
		}
		const FT_Size_Metrics& metrics = strike->size->metrics;
		strike->height.ascent = (float)(metrics.ascender * strike->scale / 64.0);
		// FreeType gives the descender as a negative number; it is stored positive. Leading is
		// what remains of the line height: 15 pixels with ascent 11 and descent 3 leave 1.
		strike->height.descent = (float)(-metrics.descender * strike->scale / 64.0);
		float leading = (float)(metrics.height * strike->scale / 64.0) - strike->height.ascent
			- strike->height.descent;
		strike->height.leading = leading > 0 ? leading : 0;
	} else {
		strike->size = NULL;
	}
	fLastStrike = strike.get();
	fStrikes[key] = std::move(strike);
	return fLastStrike;
}

// Returns the strike's entry for a character, with its advance but no bitmap yet. The ASCII array
// points into the map's own nodes, which stay put when an unordered_map grows. A character the
// face lacks is stored too, with index 0.
FontFace::Glyph* FontFace::GlyphFor(Strike* strike, uint32 codePoint)
{
	if (codePoint < 128 && strike->ascii[codePoint] != NULL)
		return strike->ascii[codePoint];
	auto found = strike->glyphs.find(codePoint);
	if (found != strike->glyphs.end())
		return &found->second;

	Glyph glyph;
	glyph.index = FT_Get_Char_Index(fFace, codePoint);
	if (strike->size != NULL) {
		// Another strike may have been used since, and FT_Load_Glyph works at whichever size is
		// active.
		FT_Activate_Size(strike->size);
		// The advance is rounded to whole pixels: 480 (7.5 pixels) becomes 512, and 470 becomes
		// 448.
		if (FT_Load_Glyph(fFace, glyph.index, fLoadFlags) == 0)
			glyph.advance = (int32)((fFace->glyph->advance.x + 32) & ~63);
	}
	Glyph* stored = &strike->glyphs.emplace(codePoint, glyph).first->second;
	if (codePoint < 128)
		strike->ascii[codePoint] = stored;
	return stored;
}

static void copy_coverage(const FT_Bitmap& from, GlyphBitmap* to)
{
	to->width = (int32)from.width;
	to->height = (int32)from.rows;
	// Rows are padded to a multiple of four, so a width of 5 takes a stride of 8, and the fill
	// below leaves the padding zero.
	to->stride = (to->width + 3) & ~3;
	to->coverage.assign((size_t)to->stride * to->height, 0);
	for (int32 y = 0; y < to->height; y++) {
		const uint8* row = from.buffer + (ptrdiff_t)y * from.pitch;
		// With a negative pitch the rows are stored bottom up: the top row of ten lies nine
		// pitches into the buffer.
		if (from.pitch < 0)
			row = from.buffer + (ptrdiff_t)(to->height - 1 - y) * -from.pitch;
		uint8* out = &to->coverage[(size_t)y * to->stride];
		if (from.pixel_mode == FT_PIXEL_MODE_GRAY) {
			memcpy(out, row, to->width);
		} else if (from.pixel_mode == FT_PIXEL_MODE_MONO) {
			// One bit per pixel, the leftmost in the high bit: x = 10 reads byte 1 with mask 0x20.
			for (int32 x = 0; x < to->width; x++)
				out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
		}
	}
}

// Renders a glyph once and keeps the result, NULL for one that draws nothing, such as a space. The
// reference is to the glyph's own field, which DropBitmaps can clear, so callers copy the pointer.
const std::shared_ptr<const GlyphBitmap>& FontFace::BitmapFor(Strike* strike, Glyph* glyph)
{
	if (glyph->rendered)
		return glyph->bitmap;
	std::shared_ptr<GlyphBitmap> bitmap;
	if (strike->size != NULL) {
		FT_Activate_Size(strike->size);
		if (Render(glyph->index)) {
			const FT_GlyphSlot slot = fFace->glyph;
			if (slot->format == FT_GLYPH_FORMAT_BITMAP && slot->bitmap.width > 0
				&& slot->bitmap.rows > 0) {
				bitmap = std::make_shared<GlyphBitmap>();
				if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
					const FT_Bitmap& from = slot->bitmap;
					const uint8* top = from.pitch < 0
						? from.buffer + (ptrdiff_t)(from.rows - 1) * -from.pitch
						: from.buffer;
					bitmap->color = true;
					bitmap->left = (int32)lround(slot->bitmap_left * strike->scale);
					bitmap->top = (int32)lround(slot->bitmap_top * strike->scale);
					scale_color(top, (int32)from.width, (int32)from.rows, from.pitch, strike->scale,
						bitmap.get());
				} else {
					bitmap->left = slot->bitmap_left;
					bitmap->top = slot->bitmap_top;
					copy_coverage(slot->bitmap, bitmap.get());
				}
			}
			fRasterised++;
		}
	}
	if (bitmap) {
		// The limit is enforced by dropping every bitmap of the face, not the oldest. The new one
		// is not attached to its glyph yet, so it survives, and `rendered` has to be set after
		// this, since dropping clears it.
		if (fBitmapBytes + bitmap->coverage.size() > kMaxBitmapBytes)
			DropBitmaps();
		fBitmapBytes += bitmap->coverage.size();
	}
	// Set after a failed render as well, so that a glyph that cannot be drawn is not tried again
	// on each use.
	glyph->rendered = true;
	glyph->bitmap = bitmap;
	return glyph->bitmap;
}

// Loads and renders the glyph into the face's slot; a face standing in for
// a bold one it lacks thickens the outline first (by a 24th of the em, as
// FreeType's own emboldening does), its advances left as they are.
bool FontFace::Render(uint32 index)
{
	if (!fEmbolden)
		return FT_Load_Glyph(fFace, index, fLoadFlags | FT_LOAD_RENDER) == 0;
	if (FT_Load_Glyph(fFace, index, fLoadFlags) != 0)
		return false;
	FT_GlyphSlot slot = fFace->glyph;
	if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
		// The scaled em in 26.6 divided by 24: at 24 pixels it is 1536 / 24 = 64, one pixel.
		FT_Pos strength = FT_MulFix(fFace->units_per_EM, fFace->size->metrics.y_scale) / 24;
		FT_Outline_Embolden(&slot->outline, strength);
	}
	return FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) == 0;
}

// Glyphs already handed out stay alive with whoever holds them.
void FontFace::DropBitmaps()
{
	for (auto& strike : fStrikes) {
		for (auto* glyphs : {&strike.second->glyphs, &strike.second->byIndex}) {
			for (auto& glyph : *glyphs) {
				glyph.second.rendered = false;
				glyph.second.bitmap.reset();
			}
		}
	}
	fBitmapBytes = 0;
}

// Kerning in whole pixels, as the advances are, so that the pen stays on the
// pixel grid and the sum of the parts is the width.
int32 FontFace::Kerning(Strike* strike, uint32 left, uint32 right)
{
	// Index 0 means there is no previous glyph. It also marks an empty slot, so a real pair can
	// never match one by accident.
	if (left == 0 || right == 0)
		return 0;
	// Each pair has one slot, and a colliding pair simply replaces it. Comparing both indices
	// keeps a collision from giving the wrong value.
	KerningPair& slot = fKerningPairs[(left * 31 + right) % kKerningSlots];
	if (slot.left != left || slot.right != right) {
		FT_Vector kerning;
		if (FT_Get_Kerning(fFace, left, right, FT_KERNING_UNSCALED, &kerning) != 0)
			kerning.x = 0;
		slot.left = left;
		slot.right = right;
		slot.value = kerning.x;
	}
	if (slot.value == 0)
		return 0;
	// Slots hold font units, so one entry serves every size. With 1000 units to the em, -80 at 16
	// pixels (key 1024) is -81.92, or -1.28 pixels, which rounds to -1 and returns -64.
	double scaled = (double)slot.value * strike->key / fFace->units_per_EM;
	return (int32)lround(scaled / 64) * 64;
}

// The single pass behind both measuring and layout. It hands each glyph and its pen position to
// `emit`, and returns false at the first character it cannot handle, by which time `emit` may have
// run and *advance is not set.
template <typename Emit>
bool FontFace::Walk(Strike* strike, const char* text, size_t length, const escapement_delta* delta,
	Emit emit, double* advance)
{
	const uint8* p = (const uint8*)text;
	const uint8* end = p + length;
	int64 pen = 0; // 26.6
	double extra = 0;
	uint32 previous = 0;
	while (p < end) {
		uint32 code = next_code_point(&p, end);
		// Control characters are skipped: no glyph, no width, and no break in kerning between
		// their neighbours.
		if (code < 0x20 || code == 0x7F)
			continue;
		if (code >= 0x0300 && needs_shaping(code))
			return false;
		Glyph* glyph = GlyphFor(strike, code);
		if (glyph->index == 0)
			return false;
		if (fKerning)
			pen += Kerning(strike, previous, glyph->index);
		emit(glyph, pen / 64.0 + extra);
		pen += glyph->advance;
		// Added after the glyph is emitted, so the extra space falls behind it and counts in the
		// total even after the last character.
		if (delta != NULL)
			extra += code == ' ' ? delta->space : delta->nonspace;
		previous = glyph->index;
	}
	*advance = pen / 64.0 + extra;
	return true;
}

void FontFace::GetHeight(float size, font_height* height)
{
	std::lock_guard<std::mutex> guard(fLock);
	*height = StrikeFor(size)->height;
}

bool FontFace::HasChar(uint32 code)
{
	std::lock_guard<std::mutex> guard(fLock);
	return FT_Get_Char_Index(fFace, code) != 0;
}

void FontFace::Widths(float size, const char* const texts[], const int32 lengths[], int32 count,
	float widths[])
{
	std::lock_guard<std::mutex> guard(fLock);
	Strike* strike = StrikeFor(size);
	for (int32 i = 0; i < count; i++) {
		const char* text = texts[i];
		int32 length = lengths != NULL ? lengths[i] : -1;
		if (text == NULL) {
			widths[i] = 0;
			continue;
		}
		// A given length is only an upper bound: a NUL before it ends the text.
		size_t bytes = length < 0 ? strlen(text) : strnlen(text, (size_t)length);
		double advance;
		bool walked = !fColor
			&& Walk(
				strike, text, bytes, NULL, [](Glyph*, double) {}, &advance);
		widths[i] = walked ? (float)advance : -1;
	}
}

bool FontFace::LayoutSimple(float size, const char* text, size_t length,
	const escapement_delta* delta, std::vector<PlacedGlyph>* glyphs, double* advance)
{
	if (fColor)
		return false;
	std::lock_guard<std::mutex> guard(fLock);
	Strike* strike = StrikeFor(size);
	if (glyphs == NULL)
		return Walk(
			strike, text, length, delta, [](Glyph*, double) {}, advance);
	size_t before = glyphs->size();
	bool walked = Walk(
		strike, text, length, delta,
		[&](Glyph* glyph, double pen) {
			const std::shared_ptr<const GlyphBitmap>& bitmap = BitmapFor(strike, glyph);
			if (bitmap)
				glyphs->push_back(PlacedGlyph{pen, bitmap, 0});
		},
		advance);
	// Walk may refuse the text halfway, so glyphs already appended are removed and the caller's
	// earlier ones stay.
	if (!walked)
		glyphs->resize(before);
	return walked;
}

void FontFace::Shape(float size, const uint32* codes, size_t total, size_t start, size_t count,
	bool rtl, std::vector<ShapedGlyph>* glyphs)
{
	std::lock_guard<std::mutex> guard(fLock);
	int32 key = StrikeFor(size)->key;
	// The run and one neighbour each side, which is all the context that
	// joining looks at.
	size_t from = start > 0 ? start - 1 : start;
	size_t to = start + count < total ? start + count + 1 : start + count;
	std::string cacheKey;
	cacheKey.reserve(6 + (to - from) * 4);
	cacheKey.append((const char*)&key, sizeof(key));
	cacheKey.push_back(rtl ? 'r' : 'l');
	cacheKey.push_back((char)(start - from));
	cacheKey.append((const char*)(codes + from), (to - from) * sizeof(uint32));
	auto found = fShaped.find(cacheKey);
	if (found != fShaped.end()) {
		glyphs->insert(glyphs->end(), found->second.begin(), found->second.end());
		return;
	}

	const HarfBuzzLibrary* hb = harfbuzz_library();
	// Without HarfBuzz nothing is appended. This test must also come before the thread's buffer
	// below, whose initialiser uses the library unchecked.
	if (hb == NULL)
		return;
	if (fShaper == NULL) {
		hb_face_t* face = hb->hb_ft_face_create_referenced(fFace);
		fShaper = hb->hb_font_create(face);
		// The font holds its own reference to the face, so this one can be released.
		hb->hb_face_destroy(face);
	}
	// One shaper serves all sizes, so the scale is set before each run. With the 26.6 size as
	// scale, advances and offsets come out in 26.6 pixels.
	hb->hb_font_set_scale(fShaper, key, key);
	// One buffer per thread, kept: shaping runs word by word.
	static thread_local struct Buffer {
		hb_buffer_t* buffer = harfbuzz_library()->hb_buffer_create();
		~Buffer() { harfbuzz_library()->hb_buffer_destroy(buffer); }
	} kept;
	hb_buffer_t* buffer = kept.buffer;
	hb->hb_buffer_reset(buffer);
	hb->hb_buffer_add_utf32(buffer, codes, (int)total, (unsigned)start, (int)count);
	hb->hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
	hb->hb_buffer_guess_segment_properties(buffer);
	hb->hb_shape(fShaper, buffer, NULL, 0);
	unsigned int n = 0;
	const hb_glyph_info_t* info = hb->hb_buffer_get_glyph_infos(buffer, &n);
	const hb_glyph_position_t* position = hb->hb_buffer_get_glyph_positions(buffer, &n);
	std::vector<ShapedGlyph> shaped;
	shaped.reserve(n);
	for (unsigned int i = 0; i < n; i++) {
		shaped.push_back(ShapedGlyph{info[i].codepoint, info[i].cluster, position[i].x_advance,
			position[i].x_offset, position[i].y_offset});
	}
	glyphs->insert(glyphs->end(), shaped.begin(), shaped.end());
	// A full cache is emptied whole, which bounds memory without tracking use.
	if (fShaped.size() >= kMaxShapedRuns)
		fShaped.clear();
	fShaped.emplace(std::move(cacheKey), std::move(shaped));
}

void FontFace::Bitmaps(float size, const std::vector<ShapedGlyph>& glyphs, size_t from,
	std::vector<std::shared_ptr<const GlyphBitmap>>* bitmaps)
{
	std::lock_guard<std::mutex> guard(fLock);
	Strike* strike = StrikeFor(size);
	for (size_t i = from; i < glyphs.size(); i++) {
		// These entries are keyed by glyph index, apart from those keyed by character, and their
		// advance stays zero because Shape supplies it.
		Glyph& glyph = strike->byIndex[glyphs[i].index];
		glyph.index = glyphs[i].index;
		// NULL results are appended too, so the new bitmaps stay in step with the glyphs counted
		// from `from`.
		bitmaps->push_back(BitmapFor(strike, &glyph));
	}
}
size_t FontFace::CachedBitmapBytes()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fBitmapBytes;
}

int64 FontFace::Rasterised()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fRasterised;
}

} // namespace kit
