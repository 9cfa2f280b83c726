// One FreeType face and its cache of glyphs per size: advances for
// measuring, coverage bitmaps for drawing, each made once. Measuring and
// laying out walk the text the same way, so a measured width is exactly the
// drawn advance. Text the face cannot walk alone (a character it lacks, one
// that needs shaping or right-to-left order) is left to TextLayout, which
// shapes runs through the face's HarfBuzz font. Safe from several threads:
// one lock per face.
#ifndef KIT_INTERFACE_FONT_FACE_H
#define KIT_INTERFACE_FONT_FACE_H

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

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
// A colour glyph (an emoji face's) holds premultiplied RGBA instead, four
// bytes per pixel, stride = 4 * width.
struct GlyphBitmap {
	int32 left;
	int32 top;
	int32 width;
	int32 height;
	int32 stride;
	bool color = false;
	std::vector<uint8> coverage;
};

// A glyph to draw: its pen position in pixels from the string's origin, and
// how far above the baseline a shaped mark sits.
struct PlacedGlyph {
	double pen;
	std::shared_ptr<const GlyphBitmap> bitmap;
	double rise = 0;
};

// One glyph of a shaped run, in visual order: the glyph index, the
// character it starts from (an index into the run's text) and its advance
// and offsets in 26.6 pixels.
struct ShapedGlyph {
	uint32 index;
	uint32 cluster;
	int32 advance;
	int32 xOffset;
	int32 yOffset;
};

// Characters the face's own walk leaves to shaping: combining marks, the
// right-to-left and complex scripts, joiners, variation selectors, emoji.
bool needs_shaping(uint32 code);

// Decodes one character of UTF-8 from [*text, end): a malformed or cut
// sequence gives U+FFFD and consumes its longest valid start (at least one
// byte). Never reads at or past end.
uint32 next_code_point(const uint8** text, const uint8* end);

class FontFace {
public:
	// Takes the face; the face's family and style name it. An emboldened
	// face draws its outlines thicker: it stands in for a bold style that
	// its family lacks.
	explicit FontFace(FT_Face face, bool embolden = false);
	~FontFace();

	const char* Family() const { return fFamily.c_str(); }
	const char* Style() const { return fStyle.c_str(); }
	uint16 Flags() const { return fFlags; }
	// Faces in the face's file (a collection holds several).
	int32 FacesInFile() const { return (int32)fFace->num_faces; }

	// Colour glyphs (an emoji face): always shaped, drawn as RGBA.
	bool IsColor() const { return fColor; }

	void GetHeight(float size, font_height* height);
	// Whether the face has a glyph of its own for the character.
	bool HasChar(uint32 code);
	// Widths of many texts under one hold of the face (a negative length
	// is up to the NUL; a NULL text is 0 wide); a text the face cannot
	// walk alone is given as -1, for TextLayout to measure.
	void Widths(float size, const char* const texts[], const int32 lengths[], int32 count,
		float widths[]);
	// Glyphs of the text as drawn, appended with their bitmaps (none asked
	// for when glyphs is NULL), and the advance; false, with nothing
	// appended, for text the face cannot walk alone.
	bool LayoutSimple(float size, const char* text, size_t length, const escapement_delta* delta,
		std::vector<PlacedGlyph>* glyphs, double* advance);
	// Shapes codes[start, start + count) (the rest of codes is context for
	// joining) in one direction; the answers are cached per text.
	void Shape(float size, const uint32* codes, size_t total, size_t start, size_t count, bool rtl,
		std::vector<ShapedGlyph>* glyphs);
	// The bitmaps of shaped glyphs (NULL where a glyph draws nothing).
	void Bitmaps(float size, const std::vector<ShapedGlyph>& glyphs, size_t from,
		std::vector<std::shared_ptr<const GlyphBitmap>>* bitmaps);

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
		std::unordered_map<uint32, Glyph> byIndex; // shaped glyphs
		// A colour bitmap face is drawn at its nearest size and scaled.
		double scale = 1;
	};

	Strike* StrikeFor(float size);
	Glyph* GlyphFor(Strike* strike, uint32 codePoint);
	const std::shared_ptr<const GlyphBitmap>& BitmapFor(Strike* strike, Glyph* glyph);
	int32 Kerning(Strike* strike, uint32 left, uint32 right);
	void DropBitmaps();
	bool Render(uint32 index);
	template <typename Emit>
	bool Walk(Strike* strike, const char* text, size_t length, const escapement_delta* delta,
		Emit emit, double* advance);

	std::mutex fLock;
	FT_Face fFace;
	std::string fFamily;
	std::string fStyle;
	uint16 fFlags;
	bool fKerning;
	bool fColor;
	bool fEmbolden;
	int32 fLoadFlags;
	hb_font_t* fShaper = NULL;
	// Shaped runs by size, direction and text (with its neighbours).
	static const size_t kMaxShapedRuns = 4096;
	std::unordered_map<std::string, std::vector<ShapedGlyph>> fShaped;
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
