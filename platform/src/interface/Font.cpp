/*
 * Implements BFont as a value made of names, size and face flags, with a remembered pointer to the
 * FontFace that FontCache found for them. Changing the names or flags asks the cache strictly,
 * while measuring goes through Face_(), which asks on first need and accepts a substitute. Copies
 * take the pointer along and so save the lookup. The font does not own the face: the cache does.
 */
#include <Font.h>

#include <stdio.h>
#include <string.h>

#include "interface/FontCache.h"
#include "interface/TextLayout.h"

using kit::FontCache;
using kit::FontFace;

namespace {

const float kMinSize = 1;
const float kMaxSize = 1000;

// A size of 0 becomes 1 and one of 5000 becomes 1000.
float clamp_size(float size)
{
	// NaN fails both tests and becomes the smallest size.
	return size >= kMinSize ? (size <= kMaxSize ? size : kMaxSize) : kMinSize;
}

struct DefaultFont {
	const char* family;
	const char* style;
	uint16 face;
};

} // namespace

// The defaults are named here and found on first use, so that a program
// that never measures text never starts fontconfig.
static BFont sPlainFont;
static BFont sBoldFont;
static BFont sFixedFont;
const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;

BFont::BFont() : fSize(12), fFace(B_REGULAR_FACE), fResolved(NULL)
{
	static const DefaultFont kDefaults[] = {{"DejaVu Sans", "Book", B_REGULAR_FACE},
		{"DejaVu Sans", "Bold", B_BOLD_FACE}, {"DejaVu Sans Mono", "Book", B_REGULAR_FACE}};
	// The three defaults are built first (they are defined first); every
	// other font starts as a copy of the plain one.
	const BFont* defaults[] = {&sPlainFont, &sBoldFont, &sFixedFont};
	// The defaults are told apart by their address, since this constructor gets no argument that
	// says which one is being built.
	for (int i = 0; i < 3; i++) {
		if (this == defaults[i]) {
			snprintf(fFamily, sizeof(fFamily), "%s", kDefaults[i].family);
			snprintf(fStyle, sizeof(fStyle), "%s", kDefaults[i].style);
			fFace = kDefaults[i].face;
			return;
		}
	}
	CopyFrom(sPlainFont);
}

BFont::BFont(const BFont& font) : fResolved(NULL)
{
	CopyFrom(font);
}

BFont::BFont(const BFont* font) : fResolved(NULL)
{
	CopyFrom(font != NULL ? *font : sPlainFont);
}

BFont& BFont::operator=(const BFont& font)
{
	if (this != &font)
		CopyFrom(font);
	return *this;
}

void BFont::CopyFrom(const BFont& font)
{
	memcpy(fFamily, font.fFamily, sizeof(fFamily));
	memcpy(fStyle, font.fStyle, sizeof(fStyle));
	fSize = font.fSize;
	fFace = font.fFace;
	// The source may be getting its face in another thread just now. Either value is a good copy,
	// as a NULL is looked up on first use.
	fResolved.store(font.fResolved.load());
}

// Threads may meet here without a lock: each asks the cache, which has its own, and stores what it
// got. A failed lookup leaves NULL and is asked again by the next call.
FontFace* BFont::Face_() const
{
	FontFace* face = fResolved.load(std::memory_order_acquire);
	if (face == NULL) {
		face = FontCache::Default().Find(fFamily, fStyle, false);
		fResolved.store(face, std::memory_order_release);
	}
	return face;
}

// Array parameters are really pointers, so the sizes must come from the type names. A longer name
// is cut to fit.
static void take_names(const FontFace* face, font_family family, font_style style)
{
	snprintf(family, sizeof(font_family), "%s", face->Family());
	snprintf(style, sizeof(font_style), "%s", face->Style());
}

status_t BFont::SetFamilyAndStyle(const char* family, const char* style)
{
	FontFace* face = FontCache::Default().Find(family, style, true);
	if (face == NULL)
		return B_NAME_NOT_FOUND;
	// The names are taken from the face found, so the spelling may differ from the caller's. On
	// failure the return above leaves the font as it was.
	take_names(face, fFamily, fStyle);
	fFace = face->Flags();
	fResolved.store(face);
	return B_OK;
}

status_t BFont::SetFamilyAndFace(const char* family, uint16 face)
{
	FontFace* found = FontCache::Default().FindByFlags(family, face, true);
	if (found == NULL)
		return B_NAME_NOT_FOUND;
	take_names(found, fFamily, fStyle);
	// Keeps the caller's flags whole, though only bold and italic took part in the lookup.
	fFace = face;
	fResolved.store(found);
	return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	if (family != NULL)
		memcpy(*family, fFamily, sizeof(fFamily));
	if (style != NULL)
		memcpy(*style, fStyle, sizeof(fStyle));
}

void BFont::SetSize(float size)
{
	fSize = clamp_size(size);
}

float BFont::Size() const
{
	return fSize;
}

// Unlike SetFamilyAndFace(), this stores the flags even when the family has no such face; the
// names and the resolved face then stay as they were.
void BFont::SetFace(uint16 face)
{
	if (face == 0)
		face = B_REGULAR_FACE;
	FontFace* found = FontCache::Default().FindByFlags(fFamily, face, true);
	if (found != NULL) {
		take_names(found, fFamily, fStyle);
		fResolved.store(found);
	}
	fFace = face;
}

uint16 BFont::Face() const
{
	return fFace;
}

float BFont::StringWidth(const char* string) const
{
	return StringWidth(string, -1);
}

float BFont::StringWidth(const char* string, int32 length) const
{
	if (string == NULL)
		return 0;
	FontFace* face = Face_();
	if (face == NULL)
		return 0;
	// The length is an upper bound in bytes: for "abc", 2 measures two bytes, while 10 and -1
	// measure three.
	size_t bytes = length < 0 ? strlen(string) : strnlen(string, (size_t)length);
	return kit::layout_text(face, fSize, string, bytes, NULL, NULL);
}

void BFont::GetStringWidths(const char* stringArray[], const int32 lengthArray[], int32 numStrings,
	float widthArray[]) const
{
	if (stringArray == NULL || widthArray == NULL || numStrings <= 0)
		return;
	FontFace* face = Face_();
	// The caller's array is filled even without a face, so that it holds no stale widths.
	if (face == NULL) {
		for (int32 i = 0; i < numStrings; i++)
			widthArray[i] = 0;
		return;
	}
	kit::text_widths(face, fSize, stringArray, lengthArray, numStrings, widthArray);
}

void BFont::GetHeight(font_height* height) const
{
	if (height == NULL)
		return;
	FontFace* face = Face_();
	if (face == NULL) {
		*height = font_height{0, 0, 0};
		return;
	}
	face->GetHeight(fSize, height);
}

bool BFont::operator==(const BFont& font) const
{
	// The resolved face is left out, so a font not looked up yet still equals a copy that was.
	// Names compare with case.
	return strcmp(fFamily, font.fFamily) == 0 && strcmp(fStyle, font.fStyle) == 0
		&& fSize == font.fSize && fFace == font.fFace;
}

bool BFont::operator!=(const BFont& font) const
{
	return !(*this == font);
}
