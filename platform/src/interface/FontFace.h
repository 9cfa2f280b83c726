// One FreeType face and its cache of glyphs per size: advances for
// measuring, coverage bitmaps for drawing, each made once. Measuring and
// laying out walk the text the same way, so a measured width is exactly the
// drawn advance. Safe from several threads: one lock per face.
#ifndef KIT_INTERFACE_FONT_FACE_H
#define KIT_INTERFACE_FONT_FACE_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <Font.h>

namespace kit {

// Coverage, 0 to 255, one byte per pixel, rows stride bytes apart (a
// multiple of four, zero past the width, so that a painter can take whole
// groups of four); left and top place it from the pen on the baseline (top
// is upward).
struct GlyphBitmap {
	int32 left;
	int32 top;
	int32 width;
	int32 height;
	int32 stride;
	std::vector<uint8> coverage;
};

// A glyph to draw: its pen position in pixels from the string's origin.
struct PlacedGlyph {
	double pen;
	std::shared_ptr<const GlyphBitmap> bitmap;
};

// Decodes one character of UTF-8 from [*text, end): a malformed or cut
// sequence gives U+FFFD and consumes its longest valid start (at least one
// byte). Never reads at or past end.
uint32 next_code_point(const uint8** text, const uint8* end);

class FontFace {
public:
	// Takes the face; the face's family and style name it.
	explicit FontFace(FT_Face face);
	~FontFace();

	const char* Family() const { return fFamily.c_str(); }
	const char* Style() const { return fStyle.c_str(); }
	uint16 Flags() const { return fFlags; }
	// Faces in the face's file (a collection holds several).
	int32 FacesInFile() const { return (int32)fFace->num_faces; }

	void GetHeight(float size, font_height* height);
	float Width(float size, const char* text, size_t length);
	// Widths of many texts under one hold of the face (a negative length
	// is up to the NUL; a NULL text is 0 wide).
	void Widths(float size, const char* const texts[], const int32 lengths[], int32 count,
		float widths[]);
	// Glyphs of the text as drawn, with their bitmaps (none asked for when
	// glyphs is NULL); returns the advance.
	float Layout(float size, const char* text, size_t length, const escapement_delta* delta,
		std::vector<PlacedGlyph>* glyphs);

	// Bounds of the cache, per face.
	static const size_t kMaxStrikes = 16;
	static const size_t kMaxBitmapBytes = 4 << 20;

	// What the cache holds, for tests.
	size_t CachedBitmapBytes();
	int64 Rasterised(); // glyph bitmaps made since the face was opened

private:
	struct Glyph {
		uint32 index = 0;
		int32 advance = 0; // 26.6
		bool rendered = false;
		std::shared_ptr<const GlyphBitmap> bitmap;
	};
	struct Strike {
		int32 key = 0; // size in 26.6
		FT_Size size = NULL;
		uint64 lastUse = 0;
		font_height height = {0, 0, 0};
		std::unordered_map<uint32, Glyph> glyphs;
		Glyph* ascii[128] = {};
	};

	Strike* StrikeFor(float size);
	Glyph* GlyphFor(Strike* strike, uint32 codePoint);
	const std::shared_ptr<const GlyphBitmap>& BitmapFor(Strike* strike, Glyph* glyph);
	int32 Kerning(Strike* strike, uint32 left, uint32 right);
	void DropBitmaps();
	template <typename Emit>
	double Walk(Strike* strike, const char* text, size_t length, const escapement_delta* delta,
		Emit emit);

	std::mutex fLock;
	FT_Face fFace;
	std::string fFamily;
	std::string fStyle;
	uint16 fFlags;
	bool fKerning;
	int32 fLoadFlags;
	// The face's kerning pairs as met, in font units, for every size: a
	// lookup in the face's table costs more than the rest of measuring.
	struct KerningPair {
		uint32 left = 0;
		uint32 right = 0;
		FT_Pos value = 0;
	};
	static const size_t kKerningSlots = 1024;
	std::unique_ptr<KerningPair[]> fKerningPairs;
	std::map<int32, std::unique_ptr<Strike>> fStrikes;
	Strike* fLastStrike = NULL;
	uint64 fUseClock = 0;
	size_t fBitmapBytes = 0;
	int64 fRasterised = 0;
};

} // namespace kit

#endif
