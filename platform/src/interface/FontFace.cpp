#include "FontFace.h"

#include <math.h>
#include <string.h>

#include FT_SIZES_H

namespace kit {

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
		return 0xFFFD;
	}
	for (int i = 0; i < needed; i++) {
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

FontFace::FontFace(FT_Face face)
	: fFace(face), fFamily(face->family_name != NULL ? face->family_name : ""),
	  fStyle(face->style_name != NULL ? face->style_name : ""), fFlags(0),
	  fKerning(FT_HAS_KERNING(face) && FT_IS_SCALABLE(face)),
	  fLoadFlags(FT_IS_SCALABLE(face) ? FT_LOAD_TARGET_LIGHT : FT_LOAD_DEFAULT)
{
	if (fKerning)
		fKerningPairs.reset(new KerningPair[kKerningSlots]);
	if (face->style_flags & FT_STYLE_FLAG_BOLD)
		fFlags |= B_BOLD_FACE;
	if (face->style_flags & FT_STYLE_FLAG_ITALIC)
		fFlags |= B_ITALIC_FACE;
	if (fFlags == 0)
		fFlags = B_REGULAR_FACE;
}

FontFace::~FontFace()
{
	fStrikes.clear();
	FT_Done_Face(fFace);
}

FontFace::Strike* FontFace::StrikeFor(float size)
{
	fUseClock++;
	int32 key = (int32)lround(size * 64);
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

	if (fStrikes.size() >= kMaxStrikes) {
		auto oldest = fStrikes.begin();
		for (auto it = fStrikes.begin(); it != fStrikes.end(); ++it) {
			if (it->second->lastUse < oldest->second->lastUse)
				oldest = it;
		}
		for (auto& glyph : oldest->second->glyphs) {
			if (glyph.second.bitmap)
				fBitmapBytes -= glyph.second.bitmap->coverage.size();
		}
		FT_Done_Size(oldest->second->size);
		fStrikes.erase(oldest);
	}

	std::unique_ptr<Strike> strike(new Strike);
	strike->key = key;
	strike->lastUse = fUseClock;
	if (FT_New_Size(fFace, &strike->size) == 0) {
		FT_Activate_Size(strike->size);
		if (FT_IS_SCALABLE(fFace)) {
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
		}
		const FT_Size_Metrics& metrics = strike->size->metrics;
		strike->height.ascent = metrics.ascender / 64.0f;
		strike->height.descent = -metrics.descender / 64.0f;
		float leading = metrics.height / 64.0f - strike->height.ascent - strike->height.descent;
		strike->height.leading = leading > 0 ? leading : 0;
	} else {
		strike->size = NULL;
	}
	fLastStrike = strike.get();
	fStrikes[key] = std::move(strike);
	return fLastStrike;
}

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
		FT_Activate_Size(strike->size);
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
	to->stride = (to->width + 3) & ~3;
	to->coverage.assign((size_t)to->stride * to->height, 0);
	for (int32 y = 0; y < to->height; y++) {
		const uint8* row = from.buffer + (ptrdiff_t)y * from.pitch;
		if (from.pitch < 0)
			row = from.buffer + (ptrdiff_t)(to->height - 1 - y) * -from.pitch;
		uint8* out = &to->coverage[(size_t)y * to->stride];
		if (from.pixel_mode == FT_PIXEL_MODE_GRAY) {
			memcpy(out, row, to->width);
		} else if (from.pixel_mode == FT_PIXEL_MODE_MONO) {
			for (int32 x = 0; x < to->width; x++)
				out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
		}
	}
}

const std::shared_ptr<const GlyphBitmap>& FontFace::BitmapFor(Strike* strike, Glyph* glyph)
{
	if (glyph->rendered)
		return glyph->bitmap;
	std::shared_ptr<GlyphBitmap> bitmap;
	if (strike->size != NULL) {
		FT_Activate_Size(strike->size);
		if (FT_Load_Glyph(fFace, glyph->index, fLoadFlags | FT_LOAD_RENDER) == 0) {
			const FT_GlyphSlot slot = fFace->glyph;
			if (slot->format == FT_GLYPH_FORMAT_BITMAP && slot->bitmap.width > 0
				&& slot->bitmap.rows > 0) {
				bitmap = std::make_shared<GlyphBitmap>();
				bitmap->left = slot->bitmap_left;
				bitmap->top = slot->bitmap_top;
				copy_coverage(slot->bitmap, bitmap.get());
			}
			fRasterised++;
		}
	}
	if (bitmap) {
		if (fBitmapBytes + bitmap->coverage.size() > kMaxBitmapBytes)
			DropBitmaps();
		fBitmapBytes += bitmap->coverage.size();
	}
	glyph->rendered = true;
	glyph->bitmap = bitmap;
	return glyph->bitmap;
}

// Glyphs already handed out stay alive with whoever holds them.
void FontFace::DropBitmaps()
{
	for (auto& strike : fStrikes) {
		for (auto& glyph : strike.second->glyphs) {
			glyph.second.rendered = false;
			glyph.second.bitmap.reset();
		}
	}
	fBitmapBytes = 0;
}

// Kerning in whole pixels, as the advances are, so that the pen stays on the
// pixel grid and the sum of the parts is the width.
int32 FontFace::Kerning(Strike* strike, uint32 left, uint32 right)
{
	if (left == 0 || right == 0)
		return 0;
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
	double scaled = (double)slot.value * strike->key / fFace->units_per_EM;
	return (int32)lround(scaled / 64) * 64;
}

template <typename Emit>
double FontFace::Walk(Strike* strike, const char* text, size_t length,
	const escapement_delta* delta, Emit emit)
{
	const uint8* p = (const uint8*)text;
	const uint8* end = p + length;
	int64 pen = 0; // 26.6
	double extra = 0;
	uint32 previous = 0;
	while (p < end) {
		uint32 code = next_code_point(&p, end);
		if (code < 0x20 || code == 0x7F)
			continue;
		Glyph* glyph = GlyphFor(strike, code);
		if (fKerning)
			pen += Kerning(strike, previous, glyph->index);
		emit(glyph, pen / 64.0 + extra);
		pen += glyph->advance;
		if (delta != NULL)
			extra += code == ' ' ? delta->space : delta->nonspace;
		previous = glyph->index;
	}
	return pen / 64.0 + extra;
}

void FontFace::GetHeight(float size, font_height* height)
{
	std::lock_guard<std::mutex> guard(fLock);
	*height = StrikeFor(size)->height;
}

float FontFace::Width(float size, const char* text, size_t length)
{
	return Layout(size, text, length, NULL, NULL);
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
		size_t bytes = length < 0 ? strlen(text) : strnlen(text, (size_t)length);
		widths[i] = (float)Walk(strike, text, bytes, NULL, [](Glyph*, double) {});
	}
}

float FontFace::Layout(float size, const char* text, size_t length, const escapement_delta* delta,
	std::vector<PlacedGlyph>* glyphs)
{
	std::lock_guard<std::mutex> guard(fLock);
	Strike* strike = StrikeFor(size);
	if (glyphs == NULL)
		return (float)Walk(strike, text, length, delta, [](Glyph*, double) {});
	return (float)Walk(strike, text, length, delta, [&](Glyph* glyph, double pen) {
		const std::shared_ptr<const GlyphBitmap>& bitmap = BitmapFor(strike, glyph);
		if (bitmap)
			glyphs->push_back(PlacedGlyph{pen, bitmap});
	});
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
