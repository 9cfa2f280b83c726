/*
 * Finds, opens and keeps the font faces that text is measured and drawn with. A request by name
 * goes to the remembered answers, then to faces added from files, then to fontconfig, and the
 * chosen file is opened through FreeType. Fallback() instead searches by character, through sorted
 * lists that are kept too. Lookup(), Fallback(), AddFile() and GetTotals() take fLock; the helpers
 * below them count on it being held, as the maps and library handles are shared. Faces belong to
 * fFaces, which drops none, so the pointers handed out outlive any clearing of the answers.
 */
#include "interface/FontCache.h"

#include <fontconfig/fontconfig.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

namespace kit {

namespace {

	// Names that stand for the system's choice rather than one family.
	const char* const kGenericFamilies[] = {"sans-serif", "sans", "serif", "monospace", "mono"};

	// Callers pass names from outside (a page's font list): the memory of
	// answers is bounded.
	const size_t kMaxRemembered = 1024;

	bool is_generic(const char* family)
	{
		for (const char* generic : kGenericFamilies) {
			if (strcasecmp(family, generic) == 0)
				return true;
		}
		return false;
	}

	// The face flags a style name asks for; false for a name made of other
	// words than these.
	bool style_flags(const char* style, uint16* flags)
	{
		static const struct {
			const char* word;
			uint16 flag;
		} kWords[] = {{"regular", 0}, {"roman", 0}, {"book", 0}, {"normal", 0}, {"medium", 0},
			{"plain", 0}, {"bold", B_BOLD_FACE}, {"italic", B_ITALIC_FACE},
			{"oblique", B_ITALIC_FACE}};
		*flags = 0;
		// Works word by word: "Bold Italic" collects both flags, while "Condensed Bold" fails at
		// its first word.
		const char* p = style;
		while (*p != '\0') {
			while (*p == ' ')
				p++;
			size_t length = strcspn(p, " ");
			if (length == 0)
				break;
			bool known = false;
			for (const auto& word : kWords) {
				// The length test keeps a longer word such as "boldface" from passing as "bold".
				if (strlen(word.word) == length && strncasecmp(p, word.word, length) == 0) {
					*flags |= word.flag;
					known = true;
				}
			}
			if (!known)
				return false;
			p += length;
		}
		// Neutral words alone, or an empty name, give the value bold_italic() has for a face that
		// is neither bold nor italic, so the two can be compared.
		if (*flags == 0)
			*flags = B_REGULAR_FACE;
		return true;
	}

	// Reduces flags to the two that lookups tell apart; anything else, such as underlining, does
	// not affect the choice of face.
	uint16 bold_italic(uint16 flags)
	{
		uint16 kept = flags & (B_BOLD_FACE | B_ITALIC_FACE);
		return kept != 0 ? kept : (uint16)B_REGULAR_FACE;
	}

	// The same name fits at once, otherwise the meaning decides: "Regular" fits a face called
	// "Book" that is neither bold nor italic.
	bool style_fits(const FontFace* face, const char* style)
	{
		if (strcasecmp(face->Style(), style) == 0)
			return true;
		uint16 wanted;
		return style_flags(style, &wanted) && wanted == bold_italic(face->Flags());
	}

	// The language whose fonts draw the character's script, for the
	// fallback list: fontconfig ranks faces by the languages they cover.
	const char* language_of(uint32 code)
	{
		static const struct {
			uint32 first, last;
			const char* lang;
		} kBlocks[] = {{0x0370, 0x03FF, "el"}, {0x0400, 0x052F, "ru"}, {0x0530, 0x058F, "hy"},
			{0x0590, 0x05FF, "he"}, {0x0600, 0x08FF, "ar"}, {0x0900, 0x097F, "hi"},
			{0x0980, 0x09FF, "bn"}, {0x0A00, 0x0A7F, "pa"}, {0x0A80, 0x0AFF, "gu"},
			{0x0B80, 0x0BFF, "ta"}, {0x0C00, 0x0C7F, "te"}, {0x0C80, 0x0CFF, "kn"},
			{0x0D00, 0x0D7F, "ml"}, {0x0E00, 0x0E7F, "th"}, {0x0E80, 0x0EFF, "lo"},
			{0x10A0, 0x10FF, "ka"}, {0x1100, 0x11FF, "ko"}, {0x1200, 0x139F, "am"},
			{0x2E80, 0x303F, "zh-cn"}, {0x3040, 0x30FF, "ja"}, {0x3100, 0x312F, "zh-tw"},
			{0x3130, 0x318F, "ko"}, {0x31F0, 0x31FF, "ja"}, {0x3400, 0x9FFF, "zh-cn"},
			{0xAC00, 0xD7FF, "ko"}, {0xF900, 0xFAFF, "zh-cn"}, {0xFB1D, 0xFB4F, "he"},
			{0xFB50, 0xFDFF, "ar"}, {0xFE70, 0xFEFF, "ar"}, {0xFF00, 0xFFEF, "ja"},
			{0x20000, 0x3FFFF, "zh-cn"}};
		// Both ends of a range belong to it: 0x3042 falls in 0x3040 to 0x30FF and gives "ja". A
		// character outside the table gives NULL, and the list is then sorted without a language.
		for (const auto& block : kBlocks) {
			if (code >= block.first && code <= block.last)
				return block.lang;
		}
		return NULL;
	}

	const char* kind_of(const FontFace* face)
	{
		const char* family = face->Family();
		// This test comes first because "DejaVu Sans Mono" also contains "sans". The next one
		// excludes "sans" so that a name like "Sans Serif" does not count as serif.
		if (strcasestr(family, "mono") != NULL)
			return "monospace";
		if (strcasestr(family, "serif") != NULL && strcasestr(family, "sans") == NULL)
			return "serif";
		return "sans-serif";
	}

	const size_t kMaxFallbacks = 16384;

	// The family the system's rules choose for a default family when it is
	// installed (fontconfig's 60-latin.conf prefers it first).
	const char* default_face(const char* family)
	{
		static const struct {
			const char* generic;
			const char* family;
		} kDefaults[] = {{"sans-serif", "DejaVu Sans"}, {"sans", "DejaVu Sans"},
			{"serif", "DejaVu Serif"}, {"monospace", "DejaVu Sans Mono"},
			{"mono", "DejaVu Sans Mono"}};
		// A name not in the table comes back as the very same pointer, which Match() uses to see
		// that nothing was replaced.
		for (const auto& entry : kDefaults) {
			if (strcasecmp(family, entry.generic) == 0)
				return entry.family;
		}
		return family;
	}

	bool exists(const std::string& path)
	{
		return access(path.c_str(), F_OK) == 0;
	}

	// Rules of the user's or the administrator's own may choose other
	// faces: fontconfig then answers every question itself.
	bool rules_of_ones_own()
	{
		// Being set is enough here: a variable with an empty value also counts as a rule.
		if (getenv("FONTCONFIG_FILE") != NULL || getenv("FONTCONFIG_PATH") != NULL
			|| getenv("FONTCONFIG_SYSROOT") != NULL || exists("/etc/fonts/local.conf"))
			return true;
		const char* home = getenv("HOME");
		const char* config = getenv("XDG_CONFIG_HOME");
		// An unset or empty XDG_CONFIG_HOME means the .config folder in the home directory.
		std::string configHome = config != NULL && config[0] != '\0'
			? std::string(config)
			: std::string(home != NULL ? home : "") + "/.config";
		return exists(configHome + "/fontconfig")
			|| (home != NULL && exists(std::string(home) + "/.fonts.conf"));
	}

	// The font folders and caches of fontconfig's own configuration.
	const char kInstalledFonts[] = "<?xml version=\"1.0\"?><fontconfig>"
								   "<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>"
								   "<dir prefix=\"xdg\">fonts</dir><dir>~/.fonts</dir>"
								   "<cachedir>/var/cache/fontconfig</cachedir>"
								   "<cachedir prefix=\"xdg\">fontconfig</cachedir>"
								   "<cachedir>~/.fontconfig</cachedir></fontconfig>";

	// Lists the fonts that carry the family instead of matching, because a match would offer a
	// substitute for a missing one. Running out of memory counts as not installed.
	bool has_family(FcConfig* config, const char* family)
	{
		FcPattern* pattern = FcPatternCreate();
		if (pattern == NULL)
			return false;
		FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family);
		// The argument list ends at a null pointer, and a bare NULL might be passed as a plain
		// integer, hence the cast.
		FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, (char*)NULL);
		FcFontSet* set = objects != NULL ? FcFontList(config, pattern, objects) : NULL;
		bool found = set != NULL && set->nfont > 0;
		if (set != NULL)
			FcFontSetDestroy(set);
		if (objects != NULL)
			FcObjectSetDestroy(objects);
		FcPatternDestroy(pattern);
		return found;
	}

} // namespace

FontCache& FontCache::Default()
{
	// Never destroyed: windows may still draw while the process exits.
	static FontCache* cache = new FontCache;
	return *cache;
}

FontCache::FontCache() : fLibrary(NULL), fFontconfig(false)
{
	// Without FreeType the cache still exists, but Open() gives NULL for every file.
	if (FT_Init_FreeType(&fLibrary) != 0)
		fLibrary = NULL;
}

FontFace* FontCache::Find(const char* family, const char* style, bool strict)
{
	return Lookup(family, style, 0, false, strict);
}

FontFace* FontCache::FindByFlags(const char* family, uint16 flags, bool strict)
{
	// The flags are reduced before they enter the key, so requests that differ only in other flags
	// share one answer.
	return Lookup(family, NULL, bold_italic(flags), true, strict);
}

status_t FontCache::AddFile(const char* path)
{
	if (path == NULL)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> guard(fLock);
	// The first face must open for the call to succeed; later faces of a collection that fail to
	// open are passed over.
	FontFace* face = Open(path, 0);
	if (face == NULL)
		return B_BAD_VALUE;
	fAdded.push_back(face);
	for (int32 index = 1; index < face->FacesInFile(); index++) {
		if (FontFace* more = Open(path, index))
			fAdded.push_back(more);
	}
	// Remembered answers, the NULL ones included, may be wrong now that added faces go first. The
	// sorted lists stay, since they hold fontconfig's fonts only.
	fFound.clear();
	fFallbacks.clear();
	// Raised after the clearing, so that whoever sees the new number and asks again does not get
	// an old answer.
	fGeneration.fetch_add(1, std::memory_order_release);
	return B_OK;
}

void FontCache::GetTotals(int64* rasterised, size_t* bitmapBytes)
{
	std::lock_guard<std::mutex> guard(fLock);
	*rasterised = 0;
	*bitmapBytes = 0;
	for (auto& face : fFaces) {
		*rasterised += face.second->Rasterised();
		*bitmapBytes += face.second->CachedBitmapBytes();
	}
}

FontFace* FontCache::Lookup(const char* family, const char* style, uint16 flags, bool byFlags,
	bool strict)
{
	if (family == NULL)
		return NULL;
	// A strict request for "DejaVu Sans" and "Bold" has the key "DejaVu Sans\nBold\n0s!". The
	// letter keeps requests by style and by flags apart.
	std::string key = std::string(family) + '\n' + (style != NULL ? style : "") + '\n'
		+ std::to_string(flags) + (byFlags ? "f" : "s") + (strict ? "!" : "");
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fFound.find(key);
	if (found != fFound.end())
		return found->second;
	FontFace* face = FindAdded(family, style, flags, byFlags);
	if (face == NULL)
		face = Match(family, style, flags, byFlags, strict);
	// Dropping all answers at once loses no face, only the work of finding it again. A failed
	// lookup is stored as NULL and takes up room too.
	if (fFound.size() >= kMaxRemembered)
		fFound.clear();
	fFound[key] = face;
	return face;
}

FontFace* FontCache::FindAdded(const char* family, const char* style, uint16 flags,
	bool byFlags) const
{
	FontFace* first = NULL;
	for (FontFace* face : fAdded) {
		if (strcasecmp(face->Family(), family) != 0)
			continue;
		// Three ways to fit: by flags the bold and italic bits must be equal, without a style the
		// face must be plainly regular, and a named style goes through style_fits().
		if (byFlags             ? bold_italic(face->Flags()) == flags
				: style == NULL ? face->Flags() == B_REGULAR_FACE
								: style_fits(face, style))
			return face;
		if (first == NULL)
			first = face;
	}
	// A family of our own has only the styles it brought.
	return byFlags || style == NULL ? first : NULL;
}

// Builds the small configuration from kInstalledFonts at most once. NULL means that fontconfig's
// full configuration has to answer.
FcConfig* FontCache::Installed()
{
	if (fInstalledTried)
		return fInstalled;
	// Set before anything can fail, so that a failure is not tried again with each lookup.
	fInstalledTried = true;
	if (rules_of_ones_own())
		return NULL;
	FcConfig* config = FcConfigCreate();
	if (config == NULL)
		return NULL;
	// The folders must be known before the fonts in them can be gathered, so the order of these
	// two calls matters.
	if (!FcConfigParseAndLoadFromMemory(config, (const FcChar8*)kInstalledFonts, FcFalse)
		|| !FcConfigBuildFonts(config)) {
		FcConfigDestroy(config);
		return NULL;
	}
	fInstalled = config;
	return fInstalled;
}

// A family that is not installed is answered without fontconfig's rules,
// and so is one that is (its faces differ in weight, slant and width only,
// which the rules leave alone); the default families go to the faces the
// rules would choose. What else is asked goes through the rules.
FontFace* FontCache::Match(const char* family, const char* style, uint16 flags, bool byFlags,
	bool strict)
{
	// Once the full configuration has been started, here or by Fallback(), it answers every
	// further request and the small one is left aside.
	FcConfig* installed = fFontconfig ? NULL : Installed();
	if (installed != NULL) {
		const char* face = default_face(family);
		if (has_family(installed, face))
			return MatchIn(installed, face, family, style, flags, byFlags, strict);
		// Compares pointers, not text: equal means the name is not one of the defaults. A strict
		// request for a missing family thus ends here without starting the full configuration,
		// while a default name or a loose request goes on.
		if (strict && face == family)
			return NULL;
	}
	if (!fFontconfig)
		fFontconfig = FcInit();
	if (!fFontconfig)
		return NULL;
	// A NULL configuration stands for fontconfig's current one, which FcInit() has set up.
	return MatchIn(NULL, family, family, style, flags, byFlags, strict);
}

// The family is the name searched for and asked is the caller's own: "serif" may be searched as
// "DejaVu Serif", and only the caller's word shows that a generic name was meant.
FontFace* FontCache::MatchIn(FcConfig* config, const char* family, const char* asked,
	const char* style, uint16 flags, bool byFlags, bool strict)
{
	FcPattern* pattern = FcPatternCreate();
	if (pattern == NULL)
		return NULL;
	FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family);
	// Flags become weight and slant, with normal width so that a condensed face is not preferred.
	// Without flags or a style this asks for the regular face.
	if (byFlags || style == NULL) {
		FcPatternAddInteger(pattern, FC_WEIGHT,
			(flags & B_BOLD_FACE) != 0 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
		FcPatternAddInteger(pattern, FC_SLANT,
			(flags & B_ITALIC_FACE) != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
		FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
	} else {
		FcPatternAddString(pattern, FC_STYLE, (const FcChar8*)style);
	}
	// FcFontMatch() expects a pattern that has been through both substitutions, so they come
	// first.
	FcConfigSubstitute(config, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result;
	FcPattern* match = FcFontMatch(config, pattern, &result);
	FcPatternDestroy(pattern);
	if (match == NULL)
		return NULL;

	FontFace* face = NULL;
	// This string belongs to the match, so it must be used before the match is destroyed.
	FcChar8* file = NULL;
	int index = 0;
	if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
		FcPatternGetInteger(match, FC_INDEX, 0, &index);
		// Fontconfig offers its nearest font even for an unknown family. A strict request
		// therefore needs the family among the names of the match, which may be several; a generic
		// name is exempt, as no font need carry it.
		bool familyFits = !strict || is_generic(asked);
		FcChar8* name;
		for (int i = 0;
			 !familyFits && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; i++)
			familyFits = strcasecmp((const char*)name, family) == 0;
		if (familyFits)
			face = Open((const char*)file, index);
		// The style can be checked only now, because style_fits() needs the flags of the opened
		// face. A rejected face stays open in fFaces for later requests.
		if (face != NULL && strict && style != NULL && !byFlags && !style_fits(face, style))
			face = NULL;
	}
	FcPatternDestroy(match);
	return face;
}

// Finds a face that has the character when the primary one does not serve: added faces first, then
// for emoji the colour fonts, then fonts of the primary's kind that suit the script. NULL when
// none has it.
FontFace* FontCache::Fallback(FontFace* primary, uint32 code, bool emoji)
{
	if (primary == NULL)
		return NULL;
	const char* kind = kind_of(primary);
	uint16 flags = bold_italic(primary->Flags());
	uint64 key = code | (uint64)flags << 32 | (uint64)(emoji ? 1 : 0) << 40
		| (uint64)(uint8)kind[0] << 48;
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fFallbacks.find(key);
	if (found != fFallbacks.end())
		return found->second;
	FontFace* face = NULL;
	for (FontFace* added : fAdded) {
		if (added != primary && added->HasChar(code)) {
			face = added;
			break;
		}
	}
	if (!fFontconfig)
		fFontconfig = FcInit();
	// Pass 0 looks for colour emoji and pass 1 for ordinary text. An emoji starts at 0 and goes on
	// to 1 if no colour face has it; other characters start at 1.
	for (int pass = emoji ? 0 : 1; face == NULL && fFontconfig && pass < 2; pass++) {
		FcFontSet* set = Sorted(kind, pass == 0 ? NULL : language_of(code), flags, pass == 0);
		for (int i = 0; set != NULL && i < set->nfont && face == NULL; i++) {
			FcCharSet* charset;
			FcChar8* file;
			int index = 0;
			// The character set in the pattern is asked first, which spares opening the files of
			// fonts that lack the character.
			if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch
				|| !FcCharSetHasChar(charset, code)
				|| FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
				continue;
			FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
			FontFace* candidate = Open((const char*)file, index);
			// The emoji pass wants colour glyphs, not another outline face.
			if (candidate != NULL && candidate != primary && (pass == 1 || candidate->IsColor())
				&& candidate->HasChar(code))
				face = candidate;
			// When bold is wanted and the font found is not bold, the same file is opened once
			// more as an emboldened face. Colour faces are left alone, and if the second opening
			// fails the plain face serves.
			if (face != NULL && (flags & B_BOLD_FACE) != 0 && (face->Flags() & B_BOLD_FACE) == 0
				&& !face->IsColor()) {
				if (FontFace* bold = Open((const char*)file, index, true))
					face = bold;
			}
		}
	}
	if (fFallbacks.size() >= kMaxFallbacks)
		fFallbacks.clear();
	// NULL is stored as well, so a character no font has is not searched for each time it is
	// drawn.
	fFallbacks[key] = face;
	return face;
}

// The list stays owned by fSorted, and callers only borrow it. For emoji the kind is ignored, as
// the family asked for is "emoji".
FcFontSet* FontCache::Sorted(const char* kind, const char* lang, uint16 flags, bool emoji)
{
	std::string key = std::string(emoji ? "emoji" : kind) + '\n' + (lang != NULL ? lang : "") + '\n'
		+ std::to_string(flags);
	auto found = fSorted.find(key);
	if (found != fSorted.end())
		return found->second;
	FcFontSet* set = NULL;
	if (FcPattern* pattern = FcPatternCreate()) {
		FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)(emoji ? "emoji" : kind));
		if (lang != NULL)
			FcPatternAddString(pattern, FC_LANG, (const FcChar8*)lang);
		if (emoji)
			FcPatternAddBool(pattern, FC_COLOR, FcTrue);
		FcPatternAddInteger(pattern, FC_WEIGHT,
			(flags & B_BOLD_FACE) != 0 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
		FcPatternAddInteger(pattern, FC_SLANT,
			(flags & B_ITALIC_FACE) != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
		FcConfigSubstitute(NULL, pattern, FcMatchPattern);
		FcDefaultSubstitute(pattern);
		FcResult result;
		// FcTrue trims the list: fonts that add no characters to those before them are left out,
		// which shortens the walk in Fallback().
		set = FcFontSort(NULL, pattern, FcTrue, NULL, &result);
		FcPatternDestroy(pattern);
	}
	// A failed sort is kept as NULL, which the loop in Fallback() tests for.
	fSorted[key] = set;
	return set;
}

FontFace* FontCache::Open(const char* path, int index, bool embolden)
{
	// Indices are below 2^16 (FreeType keeps named instances above).
	auto key = std::make_pair(std::string(path), index | (embolden ? 1 << 30 : 0));
	auto found = fFaces.find(key);
	if (found != fFaces.end())
		return found->second.get();
	FT_Face face;
	// A failure is not recorded in fFaces, so the file is tried again when next asked for.
	if (fLibrary == NULL || FT_New_Face(fLibrary, path, index, &face) != 0)
		return NULL;
	// A font without a Unicode table, as some symbol fonts are, uses its first table instead, so
	// that characters can still be looked up in it.
	if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
		FT_Set_Charmap(face, face->charmaps[0]);
	FontFace* opened = new FontFace(face, embolden);
	fFaces[key] = std::unique_ptr<FontFace>(opened);
	return opened;
}

} // namespace kit
