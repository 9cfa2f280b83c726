/*
 * Turns text into an advance width and, when a vector is given, the glyph bitmaps to draw with
 * their pen positions. layout_text first offers the whole text to the primary face and goes on
 * only if that face declines. It then decodes the text into code points and passes one Scratch
 * through find_levels, cut_runs, visual_order and layout_runs, in that order, because each step
 * reads what the earlier ones left there. text_widths works the same way for many texts, sending
 * to layout_text just the ones the face's batch measurement left negative. The Scratch and the
 * memo of chosen faces are per thread, so neither needs a lock.
 */
#include "interface/TextLayout.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "interface/FontCache.h"
#include "interface/TextLibraries.h"

namespace kit {

namespace {

	// Characters drawn from a colour emoji face by default (Unicode's
	// Emoji_Presentation, in ranges); any character followed by U+FE0F too.
	bool emoji_presentation(uint32 code)
	{
		// Pairs are inclusive at both ends, so a single character is written twice.
		static const uint32 kRanges[][2] = {{0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
			{0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653},
			{0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB},
			{0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
			{0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA},
			{0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
			{0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757},
			{0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C},
			{0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
			{0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201},
			{0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A},
			{0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB},
			{0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}};
		// Ends the search at once for ordinary letters and punctuation. It relies on the table's
		// first entry being its lowest.
		if (code < 0x231A)
			return false;
		for (const auto& range : kRanges) {
			if (code >= range[0] && code <= range[1])
				return true;
		}
		return false;
	}

	// Marks, joiners, selectors and emoji modifiers belong with the
	// character before them, in its face.
	bool extends(const HarfBuzzLibrary* hb, hb_unicode_funcs_t* unicode, uint32 code)
	{
		// Skin tones and tag characters are recognised by number, so they join the preceding
		// character even without HarfBuzz.
		if ((code >= 0x1F3FB && code <= 0x1F3FF) || (code >= 0xE0020 && code <= 0xE007F))
			return true;
		if (hb == NULL)
			return false;
		switch (hb->hb_unicode_general_category(unicode, code)) {
		case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
		case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
		case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
		// The zero-width joiner is in this category, which keeps a joined emoji sequence in one
		// face.
		case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
			return true;
		default:
			return false;
		}
	}

	// Characters with no ink of their own: cut_runs keeps them in the current face even if that
	// face lacks them, so a variation selector does not split a run or bring in a fallback face.
	bool invisible(const HarfBuzzLibrary* hb, hb_unicode_funcs_t* unicode, uint32 code)
	{
		return (hb != NULL
				   && hb->hb_unicode_general_category(unicode, code)
					   == HB_UNICODE_GENERAL_CATEGORY_FORMAT)
			|| (code >= 0xFE00 && code <= 0xFE0F) || (code >= 0xE0000 && code <= 0xE0FFF);
	}

	// Spaces, digits and most punctuation are Common and combining marks Inherited, so they fit
	// into a run of any script.
	bool real_script(hb_script_t script)
	{
		return script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED
			&& script != HB_SCRIPT_UNKNOWN;
	}

	// A stretch of characters with one face, one bidi level and at most one real script. start and
	// end index Scratch::codes, not bytes, and end is exclusive.
	struct Run {
		uint32 start;
		uint32 end;
		FontFace* face;
		FriBidiLevel level;
		hb_script_t script;
		// True sends the run straight to Shape; false lets layout_runs try LayoutSimple first.
		bool shaped;
	};

	// Kept per thread between calls: a page measures word by word.
	struct Scratch {
		std::vector<uint32> codes;
		// The byte offset in the text of each entry of codes; the two vectors grow together.
		std::vector<size_t> offsets;
		std::vector<FriBidiCharType> types;
		std::vector<FriBidiBracketType> brackets;
		std::vector<FriBidiLevel> levels;
		std::vector<Run> runs;
		// Indices into runs, from left to right on screen.
		std::vector<size_t> order;
		std::vector<ShapedGlyph> shaped;
		std::vector<std::shared_ptr<const GlyphBitmap>> bitmaps;
	};

	// An emoji is looked for in a colour face before the primary, even if the primary has the
	// character. Other characters take the primary first, then a fallback. The result is never
	// NULL as long as primary is not.
	FontFace* find_face(FontFace* primary, uint32 code, bool emoji)
	{
		FontCache& cache = FontCache::Default();
		if (emoji) {
			if (FontFace* face = cache.Fallback(primary, code, true))
				return face;
		}
		if (primary->HasChar(code))
			return primary;
		FontFace* face = cache.Fallback(primary, code, false);
		// Nothing has it: the primary's missing-glyph box says so.
		return face != NULL ? face : primary;
	}

	// The face for a character, remembered per thread without a lock: text
	// in one script asks for the same few characters again and again.
	FontFace* face_for(FontFace* primary, uint32 code, bool emoji)
	{
		struct Memo {
			FontFace* primary = NULL;
			uint32 code = 0;
			bool emoji = false;
			uint64 generation = 0;
			FontFace* face = NULL;
		};
		static thread_local Memo memo[1024];
		// A slot counts only if its generation equals the cache's current one, so faces remembered
		// before the generation changed are looked up again.
		uint64 generation = FontCache::Default().Generation();
		// Each key has a single slot, and a colliding key overwrites it. All four key fields are
		// compared below, so a collision costs a lookup and cannot give a wrong face.
		Memo& slot = memo[(code ^ ((uintptr_t)primary >> 4)) % 1024];
		if (slot.primary == primary && slot.code == code && slot.emoji == emoji
			&& slot.generation == generation)
			return slot.face;
		FontFace* face = find_face(primary, code, emoji);
		slot = Memo{primary, code, emoji, generation, face};
		return face;
	}

	// Levels by fribidi, the paragraph's direction from its first strong
	// letter; all zero for text with nothing right-to-left in it.
	void find_levels(Scratch& s)
	{
		size_t n = s.codes.size();
		// Done before any early return, because cut_runs reads one level for every character.
		s.levels.assign(n, 0);
		const FriBidiLibrary* bidi = fribidi_library();
		if (bidi == NULL)
			return;
		s.types.resize(n);
		bidi->fribidi_get_bidi_types(s.codes.data(), (FriBidiStrIndex)n, s.types.data());
		bool rtl = false;
		for (FriBidiCharType type : s.types) {
			// Isolates and explicit embeddings count too, since they can change levels without any
			// right-to-left letter. Text with none of these skips the bracket and level passes.
			if (FRIBIDI_IS_RTL(type) || FRIBIDI_IS_ISOLATE(type) || FRIBIDI_IS_EXPLICIT(type)) {
				rtl = true;
				break;
			}
		}
		if (!rtl)
			return;
		s.brackets.resize(n);
		bidi->fribidi_get_bracket_types(s.codes.data(), (FriBidiStrIndex)n, s.types.data(),
			s.brackets.data());
		// ON is neutral: it asks fribidi to find the direction itself and write it back here,
		// where the trailing-space step reads it.
		FriBidiParType direction = FRIBIDI_PAR_ON;
		if (bidi->fribidi_get_par_embedding_levels_ex(s.types.data(), s.brackets.data(),
				(FriBidiStrIndex)n, &direction, s.levels.data())
			== 0) {
			// Zero means fribidi failed, and levels may be partly written, so the text falls back
			// to plain left to right.
			s.levels.assign(n, 0);
			return;
		}
		// Trailing white space takes the paragraph's level.
		FriBidiLevel base = FRIBIDI_DIR_TO_LEVEL(direction);
		for (size_t i = n; i > 0; i--) {
			FriBidiCharType type = s.types[i - 1];
			if (type != FRIBIDI_TYPE_WS && !FRIBIDI_IS_EXPLICIT_OR_BN(type)
				&& !FRIBIDI_IS_ISOLATE(type))
				break;
			s.levels[i - 1] = base;
		}
	}

	void cut_runs(FontFace* primary, Scratch& s)
	{
		const HarfBuzzLibrary* hb = harfbuzz_library();
		hb_unicode_funcs_t* unicode = hb != NULL ? hb->hb_unicode_funcs_get_default() : NULL;
		size_t n = s.codes.size();
		s.runs.clear();
		for (size_t i = 0; i < n; i++) {
			uint32 code = s.codes[i];
			FontFace* face;
			// A mark stays with its base only if the base's face can draw it; otherwise it gets a
			// face of its own and starts a new run.
			if (!s.runs.empty() && extends(hb, unicode, code)
				&& (invisible(hb, unicode, code) || s.runs.back().face->HasChar(code)))
				face = s.runs.back().face;
			else
				face = face_for(primary, code,
					emoji_presentation(code) || (i + 1 < n && s.codes[i + 1] == 0xFE0F));
			hb_script_t script = hb != NULL ? hb->hb_unicode_script(unicode, code)
											: HB_SCRIPT_COMMON;
			bool real = real_script(script);
			if (!s.runs.empty()) {
				Run& last = s.runs.back();
				// A script cuts a run only when both sides are real and differ. In "12 abc" the
				// digits open a Common run, which the letters join and turn Latin; a Cyrillic
				// letter after that starts a new run. Without HarfBuzz every script is Common, so
				// none cuts.
				if (last.face == face && last.level == s.levels[i]
					&& (!real || !real_script(last.script) || last.script == script)) {
					last.end = (uint32)i + 1;
					if (real)
						last.script = script;
					last.shaped = last.shaped || needs_shaping(code);
					continue;
				}
			}
			s.runs.push_back(
				Run{(uint32)i, (uint32)i + 1, face, s.levels[i], script, needs_shaping(code)});
		}
		// An odd level runs right to left, and colour faces take the same path; both go through
		// Shape whatever their characters are.
		for (Run& run : s.runs)
			run.shaped = run.shaped || (run.level & 1) != 0 || run.face->IsColor();
	}

	// The runs from left to right: from the highest level down to 1, every
	// stretch at that level or above is reversed (as fribidi's own
	// reordering does).
	void visual_order(Scratch& s)
	{
		s.order.resize(s.runs.size());
		int highest = 0;
		for (size_t i = 0; i < s.runs.size(); i++) {
			s.order[i] = i;
			highest = std::max(highest, (int)s.runs[i].level);
		}
		// With levels 0 1 2 1 0, the pass for level 2 reverses run 2 alone and the pass for level
		// 1 reverses runs 1 to 3, giving the order 0 3 2 1 4.
		for (int level = highest; level >= 1; level--) {
			for (size_t i = 0; i < s.order.size();) {
				if (s.runs[s.order[i]].level < level) {
					i++;
					continue;
				}
				size_t j = i;
				while (j < s.order.size() && s.runs[s.order[j]].level >= level)
					j++;
				std::reverse(s.order.begin() + i, s.order.begin() + j);
				i = j;
			}
		}
	}

	float layout_runs(float size, const char* text, size_t length, const escapement_delta* delta,
		std::vector<PlacedGlyph>* glyphs, Scratch& s)
	{
		double pen = 0;
		for (size_t k : s.order) {
			const Run& run = s.runs[k];
			if (!run.shaped) {
				size_t from = s.offsets[run.start];
				size_t to = run.end < s.codes.size() ? s.offsets[run.end] : length;
				size_t before = glyphs != NULL ? glyphs->size() : 0;
				double advance;
				if (run.face->LayoutSimple(size, text + from, to - from, delta, glyphs, &advance)) {
					// LayoutSimple places its glyphs from the run's own start, so the ones it just
					// added are moved to where the run begins.
					for (size_t i = before; glyphs != NULL && i < glyphs->size(); i++)
						(*glyphs)[i].pen += pen;
					pen += advance;
					continue;
				}
			}
			s.shaped.clear();
			// The face gets all the characters along with the run's range, so cluster values can
			// index codes directly below.
			run.face->Shape(size, s.codes.data(), s.codes.size(), run.start, run.end - run.start,
				(run.level & 1) != 0, &s.shaped);
			if (glyphs != NULL) {
				s.bitmaps.clear();
				run.face->Bitmaps(size, s.shaped, 0, &s.bitmaps);
			}
			// Advances are summed as 26.6 integers and rounded once for the run, so rounding
			// errors do not build up glyph by glyph.
			int64 x = 0; // 26.6
			double extra = 0;
			uint32 lastCluster = UINT32_MAX;
			for (size_t i = 0; i < s.shaped.size(); i++) {
				const ShapedGlyph& glyph = s.shaped[i];
				// An entry without a bitmap is not drawn, but its advance below still counts.
				if (glyphs != NULL && s.bitmaps[i]) {
					glyphs->push_back(PlacedGlyph{pen + (x + glyph.xOffset) / 64.0 + extra,
						s.bitmaps[i], glyph.yOffset / 64.0});
				}
				x += glyph.advance;
				// The extra spacing is added once per cluster, so a base and its mark, shaped as
				// two glyphs of one cluster, get it once. UINT32_MAX stands for no cluster yet.
				if (delta != NULL && glyph.cluster != lastCluster
					&& glyph.cluster < s.codes.size()) {
					extra += s.codes[glyph.cluster] == ' ' ? delta->space : delta->nonspace;
					lastCluster = glyph.cluster;
				}
			}
			// Each run ends on the pixel grid, as the face's own walk does.
			pen += (double)((x + 32) >> 6) + extra;
		}
		return (float)pen;
	}

} // namespace

float layout_text(FontFace* primary, float size, const char* text, size_t length,
	const escapement_delta* delta, std::vector<PlacedGlyph>* glyphs)
{
	double advance;
	if (primary->LayoutSimple(size, text, length, delta, glyphs, &advance))
		return (float)advance;

	static thread_local Scratch scratch;
	Scratch& s = scratch;
	s.codes.clear();
	s.offsets.clear();
	const uint8* p = (const uint8*)text;
	const uint8* end = p + length;
	while (p < end) {
		size_t offset = (size_t)(p - (const uint8*)text);
		uint32 code = next_code_point(&p, end);
		// Control characters are dropped, which is why byte offsets are stored rather than derived
		// from positions in codes.
		if (code < 0x20 || code == 0x7F)
			continue;
		s.codes.push_back(code);
		s.offsets.push_back(offset);
	}
	if (s.codes.empty())
		return 0;
	find_levels(s);
	cut_runs(primary, s);
	visual_order(s);
	return layout_runs(size, text, length, delta, glyphs, s);
}

void text_widths(FontFace* primary, float size, const char* const texts[], const int32 lengths[],
	int32 count, float widths[])
{
	primary->Widths(size, texts, lengths, count, widths);
	for (int32 i = 0; i < count; i++) {
		// A negative width marks a text the primary face could not measure alone.
		if (widths[i] >= 0)
			continue;
		int32 length = lengths != NULL ? lengths[i] : -1;
		size_t bytes = length < 0 ? strlen(texts[i]) : strnlen(texts[i], (size_t)length);
		widths[i] = layout_text(primary, size, texts[i], bytes, NULL, NULL);
	}
}

} // namespace kit
