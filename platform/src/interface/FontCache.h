// The process's fonts: every face opened once and kept, found by family and
// style through fontconfig, or among the font files the process added (which
// come first); and for a character a face lacks, the face to draw it with.
// Safe from several threads.
#ifndef KIT_INTERFACE_FONT_CACHE_H
#define KIT_INTERFACE_FONT_CACHE_H

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "interface/FontFace.h"

namespace kit {

class FontCache {
public:
	static FontCache& Default();

	// The face of the family and style (NULL: the family's regular one).
	// Strict: NULL unless the face is of that family and style; otherwise
	// the nearest fontconfig has.
	FontFace* Find(const char* family, const char* style, bool strict);
	// The family's face nearest to the face flags (bold, italic).
	FontFace* FindByFlags(const char* family, uint16 flags, bool strict);
	// Adds the faces of a font file that FreeType reads (every face of a
	// collection); B_BAD_VALUE for a file it cannot read.
	status_t AddFile(const char* path);
	// A face with a glyph of its own for the character, to draw it in text
	// of `primary`, which lacks it: the added files first, then
	// fontconfig's faces for the script's language nearest to the primary's
	// kind (sans, serif, mono) and weight; with `emoji`, a colour emoji face
	// before those. NULL when no face has it. A regular face found for bold
	// text is emboldened. Answers are kept per character.
	FontFace* Fallback(FontFace* primary, uint32 code, bool emoji);
	// Changes whenever an added file may change what Find and Fallback
	// answer, for callers that keep answers of their own.
	uint64 Generation() const { return fGeneration.load(std::memory_order_acquire); }
	// Totals over the open faces: glyph bitmaps made, bytes of them held.
	void GetTotals(int64* rasterised, size_t* bitmapBytes);

private:
	FontCache();
	FontFace* Lookup(const char* family, const char* style, uint16 flags, bool byFlags,
		bool strict);
	FontFace* FindAdded(const char* family, const char* style, uint16 flags, bool byFlags) const;
	FontFace* Match(const char* family, const char* style, uint16 flags, bool byFlags, bool strict);
	FontFace* MatchIn(FcConfig* config, const char* family, const char* asked, const char* style,
		uint16 flags, bool byFlags, bool strict);
	FcConfig* Installed();
	FontFace* Open(const char* path, int index, bool embolden = false);
	FcFontSet* Sorted(const char* kind, const char* lang, uint16 flags, bool emoji);

	std::mutex fLock;
	FT_Library fLibrary;
	bool fFontconfig;
	// The installed fonts from fontconfig's caches, without its rules: the
	// answer for a family that is installed or not, and for the default
	// families, before the rules are parsed (a few milliseconds of start).
	FcConfig* fInstalled = NULL;
	bool fInstalledTried = false;
	std::map<std::pair<std::string, int>, std::unique_ptr<FontFace>> fFaces;
	std::vector<FontFace*> fAdded;
	std::map<std::string, FontFace*> fFound; // answers so far, misses too
	std::map<std::string, FcFontSet*> fSorted; // fallback lists, never freed
	std::unordered_map<uint64, FontFace*> fFallbacks; // per character and kind
	std::atomic<uint64> fGeneration{0};
};

} // namespace kit

#endif
