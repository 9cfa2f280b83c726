// The kit's text against its peers on the same face and size (DejaVu Sans
// Book, 12 pixels, light hinting, kerning):
//  - StringWidth of a 60-character line, against FreeType's own loop of
//    FT_Load_Glyph advances with FT_Get_Kerning;
//  - a 400 x 300 window filled with 20 lines of text, against cairo drawing
//    the same lines into an image surface of the same size, as whole lines
//    and word by word (as a page's layout draws them);
//  - StringWidth of eight words, one call per word as a page's layout
//    measures them, in Latin, Chinese (a fallback face) and Arabic (shaped
//    and right to left), against HarfBuzz shaping each word in the face
//    fontconfig gives for its script.
// scripts/bench-fonts runs them interleaved and prints the ratios.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>

#include <string>
#include <vector>

#include <Font.h>
#include <View.h>
#include <Window.h>

namespace {

const char kLine[] = "Re: the quarterly report, as promised: see the figures below";
// The two 60-character benchmarks report a literal 60 items per pass, so a changed line must keep
// that length; sizeof counts the terminator, hence the minus one.
static_assert(sizeof(kLine) - 1 == 60, "a 60-character line");
const char* const kFamily = "DejaVu Sans";
const char* const kStyle = "Book";
const float kSize = 12;
const int kWidth = 400;
const int kHeight = 300;
const int kLines = 20;
const float kLineHeight = 15;

// Builds kLines lines, each at least 64 characters long and ending in a space. The word index runs
// on from line to line, so the lines differ: the first takes "mail" to "a", reaching 63 characters
// after "and " and stopping at 65, and the second starts with "reply". window_pieces depends on
// the trailing space.
std::vector<std::string> window_lines()
{
	static const char* const kWords[] = {"mail", "from", "the", "quarterly", "report,", "as",
		"promised:", "figures", "below", "and", "a", "reply", "to", "Ada", "Lovelace", "WAVE",
		"To"};
	std::vector<std::string> lines;
	size_t word = 0;
	for (int i = 0; i < kLines; i++) {
		std::string line;
		while (line.size() < 64) {
			line += kWords[word++ % (sizeof(kWords) / sizeof(kWords[0]))];
			line += ' ';
		}
		lines.push_back(line);
	}
	return lines;
}

// The file fontconfig matches for the pattern, which it destroys.
std::string matched_file(FcPattern* pattern)
{
	// FcFontMatch expects both substitutions to be done first: the configuration's rules, then the
	// defaults for whatever the pattern still leaves open.
	FcConfigSubstitute(NULL, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result;
	FcPattern* match = FcFontMatch(NULL, pattern, &result);
	FcChar8* file = NULL;
	std::string path;
	// The file string belongs to the match, so it is copied into path before the match is
	// destroyed. With no match the path stays empty, and the caller's FT_New_Face then fails.
	if (match != NULL && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
		path = (const char*)file;
	if (match != NULL)
		FcPatternDestroy(match);
	FcPatternDestroy(pattern);
	return path;
}

// The file the kit's fontconfig lookup finds for the face.
std::string face_file()
{
	FcInit();
	FcPattern* pattern = FcPatternCreate();
	FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)kFamily);
	FcPatternAddString(pattern, FC_STYLE, (const FcChar8*)kStyle);
	return matched_file(pattern);
}

// Holds the library and the face of kFamily and kStyle for the peers. A null face means that it
// could not be opened, so users check it before anything else.
struct FreeTypeFace {
	FT_Library library = NULL;
	FT_Face face = NULL;

	FreeTypeFace()
	{
		FT_Init_FreeType(&library);
		// Sizes are in 64ths of a point, and at 72 dpi a point is a pixel: 12 * 64 = 768 gives 12
		// pixels. The zero width means the same as the height.
		if (FT_New_Face(library, face_file().c_str(), 0, &face) != 0)
			face = NULL;
		else
			FT_Set_Char_Size(face, 0, (FT_F26Dot6)(kSize * 64), 72, 72);
	}
	~FreeTypeFace()
	{
		// The face goes before its library, because FT_Done_FreeType also discards the faces still
		// open in it.
		if (face != NULL)
			FT_Done_Face(face);
		FT_Done_FreeType(library);
	}
};

BFont bench_font()
{
	BFont font;
	font.SetFamilyAndStyle(kFamily, kStyle);
	font.SetSize(kSize);
	return font;
}

void BM_StringWidth60(benchmark::State& state)
{
	BFont font = bench_font();
	// One call before the loop keeps any work done only on first use out of the measured time.
	benchmark::DoNotOptimize(font.StringWidth(kLine));
	for (auto _ : state)
		benchmark::DoNotOptimize(font.StringWidth(kLine));
	state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_StringWidth60);

void BM_PeerFreeTypeAdvanceLoop(benchmark::State& state)
{
	FreeTypeFace ft;
	if (ft.face == NULL) {
		state.SkipWithError("no DejaVu Sans");
		return;
	}
	bool kerning = FT_HAS_KERNING(ft.face);
	for (auto _ : state) {
		// The pen counts in 64ths of a pixel, the unit of both the kerning deltas and the glyph
		// advances.
		FT_Pos pen = 0;
		FT_UInt previous = 0;
		for (const char* p = kLine; *p != '\0'; p++) {
			FT_UInt index = FT_Get_Char_Index(ft.face, (unsigned char)*p);
			// Glyph index 0 serves as "no previous glyph", so the first character gets no kerning.
			if (kerning && previous != 0) {
				FT_Vector delta;
				FT_Get_Kerning(ft.face, previous, index, FT_KERNING_DEFAULT, &delta);
				pen += delta.x;
			}
			// Light hinting matches the kit's setting. A glyph that fails to load adds nothing to
			// the width.
			if (FT_Load_Glyph(ft.face, index, FT_LOAD_TARGET_LIGHT) == 0)
				pen += ft.face->glyph->advance.x;
			previous = index;
		}
		benchmark::DoNotOptimize(pen);
	}
	state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_PeerFreeTypeAdvanceLoop);

// The lines as drawn: whole, or cut into words each at its own position.
struct Piece {
	std::string text;
	// The pen position for the text: its left end and its baseline.
	float x;
	float y;
};

// Gives the same pieces to the kit and to cairo, so both draw at identical positions. Word
// positions come from the kit's StringWidth, measured before any timing starts.
std::vector<Piece> window_pieces(bool words, const BFont& font)
{
	std::vector<Piece> pieces;
	std::vector<std::string> lines = window_lines();
	for (int i = 0; i < kLines; i++) {
		// Baselines run from 12 to 12 + 15 * 19 = 297, so all 20 stay inside the 300-pixel height.
		float y = 12 + kLineHeight * i;
		if (!words) {
			pieces.push_back(Piece{lines[i], 4, y});
			continue;
		}
		float x = 4;
		size_t start = 0;
		while (start < lines[i].size()) {
			// Each word must be followed by a space. In the first line "mail" ends at 4 and the
			// next word starts at 5; the last space, at 64, moves start to 65, the line's size,
			// and ends the loop. Without that space, end would be npos and end + 1 would wrap to
			// 0, restarting the line forever.
			size_t end = lines[i].find(' ', start);
			std::string word = lines[i].substr(start, end - start);
			pieces.push_back(Piece{word, x, y});
			x += font.StringWidth((word + " ").c_str());
			start = end + 1;
		}
	}
	return pieces;
}

void BM_DrawWindowOfText(benchmark::State& state)
{
	std::vector<Piece> pieces = window_pieces(state.range(0) != 0, bench_font());
	BWindow* window = new BWindow(BRect(0, 0, kWidth - 1, kHeight - 1), "bench", B_TITLED_WINDOW,
		0);
	BView* view = new BView(BRect(0, 0, kWidth - 1, kHeight - 1), "text", B_FOLLOW_ALL,
		B_WILL_DRAW);
	window->AddChild(view);
	BFont font = bench_font();
	view->SetFont(&font);
	view->SetDrawingMode(B_OP_OVER);
	for (auto _ : state) {
		// Every pass repaints the background first, so the text is never blended over the previous
		// pass's glyphs.
		view->SetHighColor(255, 255, 255);
		view->FillRect(view->Bounds());
		view->SetHighColor(0, 0, 0);
		for (const Piece& piece : pieces)
			view->DrawString(piece.text.c_str(), BPoint(piece.x, piece.y));
	}
	// Lines are counted even when words are drawn, which keeps the two arguments comparable.
	state.SetItemsProcessed(state.iterations() * kLines);
	// Quit deletes the window together with its attached view, so neither is deleted here.
	window->Quit();
}
BENCHMARK(BM_DrawWindowOfText)->ArgName("words")->Arg(0)->Arg(1);

void BM_PeerCairoWindowOfText(benchmark::State& state)
{
	std::vector<Piece> pieces = window_pieces(state.range(0) != 0, bench_font());
	// Declared before the cairo objects and destroyed on return, so the FreeType face outlives the
	// references released at the end.
	FreeTypeFace ft;
	if (ft.face == NULL) {
		state.SkipWithError("no DejaVu Sans");
		return;
	}
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	cairo_t* cr = cairo_create(surface);
	cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft.face, 0);
	cairo_set_font_face(cr, face);
	cairo_set_font_size(cr, kSize);
	// Gray antialiasing and slight hinting correspond to the kit's light hinting; metrics hinting
	// rounds advances to whole pixels.
	cairo_font_options_t* options = cairo_font_options_create();
	cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
	cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
	cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
	cairo_set_font_options(cr, options);
	for (auto _ : state) {
		cairo_set_source_rgb(cr, 1, 1, 1);
		cairo_paint(cr);
		cairo_set_source_rgb(cr, 0, 0, 0);
		for (const Piece& piece : pieces) {
			cairo_move_to(cr, piece.x, piece.y);
			cairo_show_text(cr, piece.text.c_str());
		}
		// Completes any pending drawing, so its cost falls inside the pass.
		cairo_surface_flush(surface);
	}
	state.SetItemsProcessed(state.iterations() * kLines);
	cairo_font_options_destroy(options);
	cairo_destroy(cr);
	cairo_font_face_destroy(face);
	cairo_surface_destroy(surface);
}
BENCHMARK(BM_PeerCairoWindowOfText)->ArgName("words")->Arg(0)->Arg(1);

// The row is the benchmarks' "script" argument. Both loops use a literal 8, so every row needs
// eight words.
const char* const kScriptWords[][8] = {
	{"Meeting", "notes", "for", "the", "quarterly", "report", "are", "attached"},
	{"\xE4\xBC\x9A\xE8\xAE\xAE", "\xE9\x80\x9A\xE7\x9F\xA5", "\xE6\x98\x8E\xE5\xA4\xA9",
		"\xE4\xB8\x8A\xE5\x8D\x88", "\xE5\x8D\x81\xE7\x82\xB9", "\xE4\xB8\x89\xE6\xA5\xBC",
		"\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4", "\xE5\xBC\x80\xE4\xBC\x9A"},
	{"\xD8\xA5\xD8\xB4\xD8\xB9\xD8\xA7\xD8\xB1", "\xD8\xA7\xD8\xAC\xD8\xAA\xD9\x85\xD8\xA7\xD8\xB9",
		"\xD8\xBA\xD8\xAF\xD8\xA7", "\xD8\xA7\xD9\x84\xD8\xB3\xD8\xA7\xD8\xB9\xD8\xA9",
		"\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD8\xB4\xD8\xB1\xD8\xA9",
		"\xD8\xB5\xD8\xA8\xD8\xA7\xD8\xAD\xD8\xA7", "\xD9\x81\xD9\x8A",
		"\xD8\xA7\xD9\x84\xD9\x85\xD9\x83\xD8\xAA\xD8\xA8"}};

void BM_StringWidthWords(benchmark::State& state)
{
	BFont font = bench_font();
	const char* const* words = kScriptWords[state.range(0)];
	for (auto _ : state) {
		for (int i = 0; i < 8; i++)
			benchmark::DoNotOptimize(font.StringWidth(words[i]));
	}
	state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_StringWidthWords)->ArgName("script")->Arg(0)->Arg(1)->Arg(2);

// The face fontconfig gives DejaVu Sans text with the word's first
// character.
std::string script_file(const char* word)
{
	FcInit();
	FcPattern* pattern = FcPatternCreate();
	FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)kFamily);
	// The family alone would not steer the match to a fallback face; the charset asks for one that
	// covers the character. Only the first is decoded, such as U+004D for "Meeting".
	FcCharSet* charset = FcCharSetCreate();
	FcChar32 code;
	FcUtf8ToUcs4((const FcChar8*)word, &code, (int)strlen(word));
	FcCharSetAddChar(charset, code);
	FcPatternAddCharSet(pattern, FC_CHARSET, charset);
	FcCharSetDestroy(charset); // the pattern holds its own reference
	return matched_file(pattern);
}

void BM_PeerHarfBuzzWords(benchmark::State& state)
{
	const char* const* words = kScriptWords[state.range(0)];
	FT_Library library;
	FT_Init_FreeType(&library);
	FT_Face face;
	// The first word picks the face for all eight, so they must share a script. FreeTypeFace does
	// not fit here because it opens only the kFamily face.
	if (FT_New_Face(library, script_file(words[0]).c_str(), 0, &face) != 0) {
		state.SkipWithError("no face for the script");
		FT_Done_FreeType(library);
		return;
	}
	FT_Set_Char_Size(face, 0, (FT_F26Dot6)(kSize * 64), 72, 72);
	// The size must be set before this call, which takes its scale from the face. The font holds
	// its own reference to the face.
	hb_font_t* font = hb_ft_font_create_referenced(face);
	hb_buffer_t* buffer = hb_buffer_create();
	for (auto _ : state) {
		for (int i = 0; i < 8; i++) {
			// The reset clears the text and the segment properties while reusing the buffer, so
			// script and direction are guessed afresh for each word. The guess reads the buffer's
			// contents, so it follows the add and precedes the shaping.
			hb_buffer_reset(buffer);
			hb_buffer_add_utf8(buffer, words[i], -1, 0, -1);
			hb_buffer_guess_segment_properties(buffer);
			hb_shape(font, buffer, NULL, 0);
			unsigned int count;
			hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
			hb_position_t width = 0;
			for (unsigned int g = 0; g < count; g++)
				width += positions[g].x_advance;
			benchmark::DoNotOptimize(width);
		}
	}
	state.SetItemsProcessed(state.iterations() * 8);
	hb_buffer_destroy(buffer);
	hb_font_destroy(font);
	FT_Done_Face(face);
	FT_Done_FreeType(library);
}
BENCHMARK(BM_PeerHarfBuzzWords)->ArgName("script")->Arg(0)->Arg(1)->Arg(2);

} // namespace

// Supplies a main that runs the benchmarks registered during static initialization.
BENCHMARK_MAIN();
