// A face made for the tests: "Kit Count", a bitmap font of one 12-pixel
// size whose every character is 10 pixels wide, ascent 9, descent 3, no
// leading. Each glyph is a solid box, 8 wide and 9 high, one pixel right of
// the pen and standing on the baseline; U+FFFD is the box's outline. It has
// the printable ASCII and Latin-1 characters and U+FFFD. Drawn it is exact
// to the pixel, whatever fonts the machine has.
#ifndef TEST_COUNT_FACE_H
#define TEST_COUNT_FACE_H

#include <string>

namespace testenv {

extern const char* const kCountFamily;

// The face's BDF source.
std::string CountFaceSource();
// Writes it into the test tree and adds it to the process's fonts (once);
// false when the kit refuses it.
bool AddCountFace();

} // namespace testenv

#endif
