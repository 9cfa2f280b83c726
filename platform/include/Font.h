// Fonts: a family and style, a size and face flags, over FreeType faces that
// fontconfig finds (DejaVu by default). Widths are in pixels, measured with
// the advances and kerning that drawing uses, so a string's measured width is
// exactly how far drawing it moves the pen. Text is UTF-8; bytes that are not
// are measured and drawn as the replacement character, never read past the
// given length or the first NUL. Control characters take no room.
//
// A BFont is a value: copy it freely. Every operation is safe from several
// threads at once; faces and their glyph caches are shared by the process.
#ifndef _FONT_H
#define _FONT_H

#include <atomic>

#include <SupportDefs.h>

#define B_FONT_FAMILY_LENGTH 63
#define B_FONT_STYLE_LENGTH 63
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// What BView::SetFont takes from the font.
enum {
	B_FONT_FAMILY_AND_STYLE = 0x00000001,
	B_FONT_SIZE = 0x00000002,
	B_FONT_SHEAR = 0x00000004,
	B_FONT_ROTATION = 0x00000008,
	B_FONT_SPACING = 0x00000010,
	B_FONT_ENCODING = 0x00000020,
	B_FONT_FACE = 0x00000040,
	B_FONT_FLAGS = 0x00000080,
	B_FONT_ALL = 0x000000FF
};

// Face flags. Bold and italic choose the family's style; the others are
// kept but not drawn.
enum {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040
};

// Above the baseline, below it, and the gap to the next line: a line is
// ascent + descent + leading pixels high.
struct font_height {
	float ascent;
	float descent;
	float leading;
};

// Extra room DrawString puts after each character: `space` after spaces,
// `nonspace` after every other character.
struct escapement_delta {
	float nonspace;
	float space;
};

namespace kit {
class FontFace;
}

class BFont {
public:
	// A copy of be_plain_font.
	BFont();
	BFont(const BFont& font);
	BFont(const BFont* font);
	BFont& operator=(const BFont& font);

	// B_NAME_NOT_FOUND, and the font unchanged, when no such family (or
	// style of it) is installed. A NULL style is the family's regular one.
	// Besides installed families, "sans-serif", "serif" and "monospace"
	// name the system's choice for each.
	status_t SetFamilyAndStyle(const char* family, const char* style);
	// The family's style nearest to the face flags (bold, italic).
	status_t SetFamilyAndFace(const char* family, uint16 face);
	void GetFamilyAndStyle(font_family* family, font_style* style) const;

	// Pixels per em, from 1 to 1000; other values are clamped.
	void SetSize(float size);
	float Size() const;

	// Chooses the current family's style nearest to the flags; the flags
	// are kept even where the family has no such style.
	void SetFace(uint16 face);
	uint16 Face() const;

	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	// Widths of many strings in one call; a negative length (or no length
	// array) means up to the NUL.
	void GetStringWidths(const char* stringArray[], const int32 lengthArray[], int32 numStrings,
		float widthArray[]) const;
	void GetHeight(font_height* height) const;

	bool operator==(const BFont& font) const;
	bool operator!=(const BFont& font) const;

private:
	friend class BView;
	kit::FontFace* Face_() const; // resolved on first use
	void CopyFrom(const BFont& font);

	font_family fFamily;
	font_style fStyle;
	float fSize;
	uint16 fFace;
	mutable std::atomic<kit::FontFace*> fResolved;
};

// DejaVu Sans, DejaVu Sans Bold and DejaVu Sans Mono, 12 pixels, where
// installed; the nearest fontconfig gives otherwise.
extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;

#endif
