/*
 * Composes a bitmap font as BDF text, writes it into the test tree and hands the file's path to
 * the kit. The header and each glyph state the same cell, so a change of size touches both.
 */
#include "tests/support/count_face.h"

#include <stdio.h>

#include <string>
#include <vector>

#include <kit/Observe.h>

#include "tests/support/test_env.h"

namespace testenv {

const char* const kCountFamily = "Kit Count";

std::string CountFaceSource()
{
	std::vector<unsigned> codes;
	for (unsigned code = 0x20; code <= 0x7E; code++)
		codes.push_back(code);
	for (unsigned code = 0xA0; code <= 0xFF; code++)
		codes.push_back(code);
	codes.push_back(0xFFFD);

	std::string bdf = "STARTFONT 2.1\n"
					  "FONT -kit-Kit Count-Medium-R-Normal--12-120-72-72-C-100-ISO10646-1\n"
					  "SIZE 12 72 72\n"
					  "FONTBOUNDINGBOX 10 12 0 -3\n"
					  "STARTPROPERTIES 9\n"
					  "FAMILY_NAME \"Kit Count\"\n"
					  "WEIGHT_NAME \"Medium\"\n"
					  "SLANT \"R\"\n"
					  "PIXEL_SIZE 12\n"
					  "FONT_ASCENT 9\n"
					  "FONT_DESCENT 3\n"
					  "SPACING \"C\"\n"
					  "CHARSET_REGISTRY \"ISO10646\"\n"
					  "CHARSET_ENCODING \"1\"\n"
					  "ENDPROPERTIES\n";
	// BDF wants the count ahead of the glyphs: 95 + 96 + 1 = 192.
	bdf += "CHARS " + std::to_string(codes.size()) + "\n";
	for (unsigned code : codes) {
		char head[160];
		// SWIDTH is the advance in thousandths of the size: 10 / 12 gives 833.
		snprintf(head, sizeof(head),
			"STARTCHAR U+%04X\nENCODING %u\nSWIDTH 833 0\nDWIDTH 10 0\nBBX 8 9 1 0\nBITMAP\n", code,
			code);
		bdf += head;
		for (int row = 0; row < 9; row++) {
			// A row is one byte, leftmost pixel highest: 81 sets only the two edge pixels.
			if (code == ' ')
				bdf += "00\n";
			else if (code == 0xFFFD && row > 0 && row < 8)
				bdf += "81\n";
			else
				bdf += "FF\n";
		}
		bdf += "ENDCHAR\n";
	}
	bdf += "ENDFONT\n";
	return bdf;
}

bool AddCountFace()
{
	// A refusal is kept too: later calls return false without another try.
	static bool added = [] {
		std::string path = Path("count-face.bdf");
		WriteFile(path, CountFaceSource());
		return kit_font_add_file(path.c_str()) == B_OK;
	}();
	return added;
}

} // namespace testenv
