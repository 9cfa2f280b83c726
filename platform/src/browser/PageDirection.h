// Right-to-left paragraphs, after the engine's layout: litehtml 0.6 knows no
// direction and lays every line out from the left, word by word (the kit's
// text drawing shapes and orders the letters within each word). A block is
// right-to-left by its dir attribute or its CSS direction, inherited, and
// otherwise (or for dir="auto") by the first strong letter of its text, as
// mail readers judge mail. Each line of such a block gets its words in
// right-to-left order (left-to-right words, such as a Latin name or a number,
// keep theirs among them, by the bidi rules at the level of words) and,
// unless the page sets text-align, is put against the right edge.
// Backgrounds and borders of inline elements and the places a click finds
// stay where the engine put them.
#ifndef KIT_BROWSER_PAGE_DIRECTION_H
#define KIT_BROWSER_PAGE_DIRECTION_H

#include <litehtml.h>

namespace kit {

// Moves the words of the laid-out page's right-to-left lines; run after each
// render.
void page_set_directions(const litehtml::element::ptr& root);

} // namespace kit

#endif
