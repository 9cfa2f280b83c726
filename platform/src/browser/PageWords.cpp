/*
 * Turns a laid-out litehtml tree into a flat list of text runs and answers questions about points,
 * ranges and text from it. Collect walks the tree and fills the words, the links and the boxes of
 * textless leaves in links; the const methods read those lists. A range from SpotAt or Find goes
 * to Text for copying or to Boxes for painting. Ranges and link indexes point into the current
 * lists, so they mean nothing after another Collect or Clear.
 */
#include "browser/PageWords.h"

#include <litehtml/el_text.h>

#include <strings.h>

#include <algorithm>

namespace kit {

namespace {

	// True for the second and later bytes of a UTF-8 character, which have the form 10xxxxxx.
	bool continuation(char c)
	{
		return ((unsigned char)c & 0xc0) == 0x80;
	}

	// Changes ASCII letters alone, one byte for one byte, so offsets into the lowered text still
	// fit the original.
	char lower(char c)
	{
		return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
	}

	bool blank(char c)
	{
		return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
	}

	// The byte offset in the word nearest to x (page coordinates).
	int32_t offset_at(const PageWord& word, int x, const PageWords::Measure& measure)
	{
		// Compares x with the middle of one character after another. With prefix widths 10 and 18,
		// x 12 pixels into the word is past the first middle, 5, but before the second, (10 + 18)
		// / 2 = 14, so the result is the offset between the two characters.
		int previous = 0;
		size_t at = 0;
		while (at < word.text.size()) {
			size_t next = at + 1;
			while (next < word.text.size() && continuation(word.text[next]))
				next++;
			// The whole word takes its width from the layout's box, so the last edge agrees with
			// what was placed.
			int width = next == word.text.size() ? word.box.width
												 : measure(word.text.substr(0, next), word.font);
			if (x - word.box.x < (previous + width) / 2)
				return (int32_t)at;
			previous = width;
			at = next;
		}
		return (int32_t)word.text.size();
	}

} // namespace

void PageWords::Clear()
{
	fWords.clear();
	fLinks.clear();
	fLinkBoxes.clear();
}

void PageWords::Collect(const litehtml::element::ptr& root)
{
	Clear();
	if (root == NULL)
		return;
	// A stack, not recursion: the tree may be as deep as the budget lets
	// it. Each element goes with the link it is in.
	std::vector<std::pair<litehtml::element::ptr, int32_t>> stack(1, std::make_pair(root, -1));
	while (!stack.empty()) {
		litehtml::element::ptr element = stack.back().first;
		int32_t link = stack.back().second;
		stack.pop_back();
		// A root that reports itself invisible is still walked; any other invisible element is
		// dropped with its whole subtree.
		if (!element->is_visible() && element != root)
			continue;
		size_t children = element->get_children_count();
		if (children == 0) {
			litehtml::position box = element->get_placement();
			if (box.width <= 0 || box.height <= 0)
				continue;
			// A leaf that isn't text, such as a picture, is kept for LinkAt if it is in a link.
			if (dynamic_cast<litehtml::el_text*>(element.get()) == NULL) {
				if (link >= 0)
					fLinkBoxes.push_back(std::make_pair(box, link));
				continue;
			}
			PageWord word;
			element->get_text(word.text);
			if (word.text.empty())
				continue;
			word.box = box;
			word.font = element->get_font();
			word.space = element->is_white_space();
			word.link = link;
			fWords.push_back(word);
			continue;
		}
		const char* tag = element->get_tagName();
		const char* href = element->get_attr("href");
		if (tag != NULL && strcasecmp(tag, "a") == 0 && href != NULL) {
			PageWordLink made;
			made.href = href;
			element->get_text(made.text);
			fLinks.push_back(made);
			// The children inherit this index, so a link inside another one takes over for its own
			// subtree.
			link = (int32_t)fLinks.size() - 1;
			// A link laid out as a block is all of its box, as in browsers.
			litehtml::position box = element->get_placement();
			if (element->get_display() != litehtml::display_inline && box.width > 0
				&& box.height > 0)
				fLinkBoxes.push_back(std::make_pair(box, link));
		}
		// Pushed last to first, so the first child is popped first and the words come out in
		// document order.
		for (size_t i = children; i > 0; i--)
			stack.push_back(std::make_pair(element->get_child((int)(i - 1)), link));
	}
}

// The pointer goes into fLinks and holds until the next Collect or Clear. Text is tried before the
// link boxes.
const PageWordLink* PageWords::LinkAt(int x, int y) const
{
	auto inside = [&](const litehtml::position& box) {
		return x >= box.x && x < box.right() && y >= box.y && y < box.bottom();
	};
	for (const PageWord& word : fWords) {
		if (word.link >= 0 && inside(word.box))
			return &fLinks[word.link];
	}
	for (const auto& box : fLinkBoxes) {
		if (inside(box.first))
			return &fLinks[box.second];
	}
	return NULL;
}

bool PageWords::NewLine(size_t word) const
{
	if (word == 0 || word >= fWords.size())
		return false;
	const litehtml::position& a = fWords[word - 1].box;
	const litehtml::position& b = fWords[word].box;
	int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
	// Boxes at 0 to 20 and 15 to 35 overlap by 5, and 5 * 2 < 20 makes a new line. A word starting
	// left of the one before it also counts as one, even at the same height.
	return overlap * 2 < std::min(a.height, b.height) || b.x < a.x;
}

PageSpot PageWords::SpotAt(int x, int y, const Measure& measure) const
{
	PageSpot spot;
	if (fWords.empty())
		return spot;
	int nearest = -1, distance = 0;
	bool atStart = false;
	for (size_t i = 0; i < fWords.size(); i++) {
		const litehtml::position& box = fWords[i].box;
		if (y < box.y || y >= box.bottom())
			continue;
		if (x >= box.x && x < box.right()) {
			spot.word = (int32_t)i;
			spot.offset = offset_at(fWords[i], x, measure);
			return spot;
		}
		// The first pixel outside the box is at distance 1 on either side; on a tie the earlier
		// word stays.
		int d = x < box.x ? box.x - x : x - box.right() + 1;
		if (nearest < 0 || d < distance) {
			nearest = (int)i;
			distance = d;
			atStart = x < box.x;
		}
	}
	if (nearest >= 0) {
		spot.word = nearest;
		spot.offset = atStart ? 0 : (int32_t)fWords[nearest].text.size();
		return spot;
	}
	int below = -1;
	for (size_t i = 0; i < fWords.size(); i++) {
		const litehtml::position& box = fWords[i].box;
		if (box.y <= y)
			continue;
		// No word's box spans this height: take the topmost word below, the leftmost among equals,
		// at offset 0.
		if (below < 0 || box.y < fWords[below].box.y
			|| (box.y == fWords[below].box.y && box.x < fWords[below].box.x))
			below = (int)i;
	}
	if (below >= 0) {
		spot.word = below;
		return spot;
	}
	spot.word = (int32_t)fWords.size() - 1;
	spot.offset = (int32_t)fWords.back().text.size();
	return spot;
}

std::string PageWords::Text(const PageRange& range) const
{
	std::string text;
	if (fWords.empty() || !(range.first < range.second))
		return text;
	auto trimEnd = [&]() {
		while (!text.empty() && text.back() == ' ')
			text.pop_back();
	};
	int32_t last = std::min<int32_t>(range.second.word, (int32_t)fWords.size() - 1);
	for (int32_t i = std::max<int32_t>(range.first.word, 0); i <= last; i++) {
		const PageWord& word = fWords[i];
		size_t start, end;
		Span(range, i, &start, &end);
		// Comes before the empty-span check, so a range that ends at offset 0 of a new line still
		// copies the break.
		if (i > range.first.word && NewLine(i)) {
			trimEnd();
			text += '\n';
		}
		if (end <= start)
			continue;
		if (word.space) {
			if (!text.empty() && text.back() != ' ' && text.back() != '\n')
				text += ' ';
			continue;
		}
		text.append(word.text, start, end - start);
	}
	trimEnd();
	return text;
}

// Needs a valid i. For a range from word 2, offset 3 to word 4, offset 1, word 2 gives its bytes
// from 3 on, word 3 all of them and word 4 its first. Offsets past the text are cut to its length.
void PageWords::Span(const PageRange& range, int32_t i, size_t* start, size_t* end) const
{
	const PageWord& word = fWords[i];
	*start = i == range.first.word ? std::min<size_t>(range.first.offset, word.text.size()) : 0;
	*end = i == range.second.word ? std::min<size_t>(range.second.offset, word.text.size())
								  : word.text.size();
}

std::vector<litehtml::position> PageWords::Boxes(const PageRange& range,
	const Measure& measure) const
{
	std::vector<litehtml::position> boxes;
	if (fWords.empty() || !(range.first < range.second))
		return boxes;
	int32_t last = std::min<int32_t>(range.second.word, (int32_t)fWords.size() - 1);
	for (int32_t i = std::max<int32_t>(range.first.word, 0); i <= last; i++) {
		const PageWord& word = fWords[i];
		size_t start, end;
		Span(range, i, &start, &end);
		if (end <= start)
			continue;
		// Partial edges are measured as the width of the text before them; whole ones come from
		// the box.
		int left = start == 0 ? word.box.x
							  : word.box.x + measure(word.text.substr(0, start), word.font);
		int right = end == word.text.size()
			? word.box.right()
			: word.box.x + measure(word.text.substr(0, end), word.font);
		if (right > left)
			boxes.push_back(litehtml::position(left, word.box.y, right - left, word.box.height));
	}
	return boxes;
}

std::vector<PageRange> PageWords::Find(const std::string& query) const
{
	std::vector<PageRange> found;
	std::string wanted;
	// Brings the query to the same form as the page text below: " Foo \n BAR " becomes "foo bar".
	for (char c : query) {
		if (blank(c)) {
			if (!wanted.empty() && wanted.back() != ' ')
				wanted += ' ';
		} else
			wanted += lower(c);
	}
	while (!wanted.empty() && wanted.back() == ' ')
		wanted.pop_back();
	if (wanted.empty())
		return found;
	// The page as one string, each byte with the spots around it.
	std::string flat;
	// Both run parallel to flat, one entry per byte, so a match position leads straight back to
	// page spots.
	std::vector<PageSpot> starts, ends;
	auto addSpace = [&](PageSpot start, PageSpot end) {
		if (flat.empty() || flat.back() == ' ')
			return;
		flat += ' ';
		starts.push_back(start);
		ends.push_back(end);
	};
	for (size_t i = 0; i < fWords.size(); i++) {
		const PageWord& word = fWords[i];
		int32_t index = (int32_t)i;
		// The space for a line break runs from the end of the last byte taken to the start of this
		// word.
		if (NewLine(i))
			addSpace(ends.empty() ? PageSpot{index, 0} : ends.back(), PageSpot{index, 0});
		if (word.space) {
			addSpace(PageSpot{index, 0}, PageSpot{index, (int32_t)word.text.size()});
			continue;
		}
		for (size_t b = 0; b < word.text.size(); b++) {
			char c = word.text[b];
			if (blank(c)) {
				addSpace(PageSpot{index, (int32_t)b}, PageSpot{index, (int32_t)b + 1});
				continue;
			}
			flat += lower(c);
			starts.push_back(PageSpot{index, (int32_t)b});
			ends.push_back(PageSpot{index, (int32_t)b + 1});
		}
	}
	// The search resumes after the match, so matches don't overlap: "aa" is found twice in "aaaa",
	// at 0 and 2.
	for (size_t at = flat.find(wanted); at != std::string::npos;
		 at = flat.find(wanted, at + wanted.size()))
		found.push_back(PageRange(starts[at], ends[at + wanted.size() - 1]));
	return found;
}

} // namespace kit
