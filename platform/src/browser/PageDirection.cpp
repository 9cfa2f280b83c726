#include "browser/PageDirection.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "interface/TextLibraries.h"

namespace kit {

namespace {

	enum Direction { kUnset, kLeftToRight, kRightToLeft, kAuto };
	// What a word is, for its place in a line.
	enum Strength { kNeutral, kLeft, kRight, kNumber };

	Strength strength_of(const std::string& text)
	{
		bool ascii = true;
		for (size_t i = 0; i < text.size() && ascii; i++)
			ascii = (uint8_t)text[i] < 0x80;
		if (ascii) {
			bool number = false;
			for (char c : text) {
				if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
					return kLeft;
				number = number || (c >= '0' && c <= '9');
			}
			return number ? kNumber : kNeutral;
		}
		const FriBidiLibrary* bidi = fribidi_library();
		if (bidi == NULL)
			return kLeft;
		// Words are short; a longer one is judged by its start.
		FriBidiChar codes[64];
		FriBidiStrIndex count = bidi->fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8,
			text.c_str(), (FriBidiStrIndex)std::min<size_t>(text.size(), 64), codes);
		bool number = false;
		for (FriBidiStrIndex i = 0; i < count; i++) {
			FriBidiCharType type = bidi->fribidi_get_bidi_type(codes[i]);
			if (FRIBIDI_IS_LETTER(type))
				return FRIBIDI_IS_RTL(type) ? kRight : kLeft;
			number = number || FRIBIDI_IS_NUMBER(type);
		}
		return number ? kNumber : kNeutral;
	}

	Direction direction_of(const litehtml::element::ptr& el, Direction inherited)
	{
		const char* dir = el->get_attr("dir");
		if (dir != NULL) {
			if (strcasecmp(dir, "rtl") == 0)
				return kRightToLeft;
			if (strcasecmp(dir, "ltr") == 0)
				return kLeftToRight;
			if (strcasecmp(dir, "auto") == 0)
				return kAuto;
		}
		const char* css = el->get_style_property("direction", false, NULL);
		if (css != NULL) {
			if (strcasecmp(css, "rtl") == 0)
				return kRightToLeft;
			if (strcasecmp(css, "ltr") == 0)
				return kLeftToRight;
		}
		return inherited == kAuto ? kUnset : inherited;
	}

	// One piece of a line: a word, a space, an inline block; or a break.
	struct Item {
		litehtml::element::ptr el;
		bool lineBreak;
		int left = 0;
		int right = 0;
		int top = 0;
		int bottom = 0;
		int level = 1;
		Strength strength = kNeutral;
	};

	void lay_block(const litehtml::element::ptr& block, Direction inherited);

	// The inline content of a block, in document order; blocks inside it
	// are laid out on their own.
	void collect(const litehtml::element::ptr& el, Direction direction, std::vector<Item>* items)
	{
		for (size_t i = 0; i < el->get_children_count(); i++) {
			litehtml::element::ptr child = el->get_child((int)i);
			if (child == NULL || !child->is_visible())
				continue;
			litehtml::style_display display = child->get_display();
			if (!child->in_normal_flow() || child->get_float() != litehtml::float_none) {
				lay_block(child, direction);
			} else if (display == litehtml::display_inline_text) {
				items->push_back(Item{child, false});
			} else if (child->is_break()) {
				items->push_back(Item{NULL, true});
			} else if (display == litehtml::display_inline) {
				collect(child, direction, items);
			} else if (display == litehtml::display_inline_block
				|| display == litehtml::display_inline_table) {
				items->push_back(Item{child, false});
				lay_block(child, direction);
			} else {
				items->push_back(Item{NULL, true});
				lay_block(child, direction);
			}
		}
	}

	// Moves the items between first and last (in their order on the line
	// now) to their mirror images within the stretch they take, and turns
	// their order round.
	void mirror(std::vector<Item*>& line, size_t first, size_t last)
	{
		int left = line[first]->left, right = line[first]->right;
		for (size_t i = first; i <= last; i++) {
			left = std::min(left, line[i]->left);
			right = std::max(right, line[i]->right);
		}
		for (size_t i = first; i <= last; i++) {
			int width = line[i]->right - line[i]->left;
			line[i]->left = left + right - line[i]->right;
			line[i]->right = line[i]->left + width;
		}
		std::reverse(line.begin() + first, line.begin() + last + 1);
	}

	// Levels of one line's items by the bidi rules at the level of words:
	// in a right-to-left paragraph (base 1) its words at 1, left-to-right
	// words and numbers at 2; in a left-to-right one, right-to-left words at
	// 1 and a number after one at 2. What stands between two words of one
	// direction takes it, else the paragraph's.
	void find_levels(std::vector<Item*>& line, int base)
	{
		auto nearest = [&](size_t i, ptrdiff_t step) {
			for (ptrdiff_t j = (ptrdiff_t)i + step; j >= 0 && j < (ptrdiff_t)line.size();
				 j += step) {
				if (line[j]->strength != kNeutral)
					return line[j]->strength;
			}
			return kNeutral;
		};
		for (size_t i = 0; i < line.size(); i++) {
			Item& item = *line[i];
			Strength strength = item.strength;
			if (strength == kNumber) {
				Strength before = kNeutral;
				for (size_t j = i; j > 0 && (before == kNeutral || before == kNumber); j--)
					before = line[j - 1]->strength;
				item.level = base == 1 ? 2 : (before == kRight ? 2 : 0);
			} else if (strength == kLeft) {
				item.level = base == 1 ? 2 : 0;
			} else if (strength == kRight) {
				item.level = 1;
			} else {
				Strength before = nearest(i, -1), after = nearest(i, 1);
				bool leftBoth = (before == kLeft || (base == 1 && before == kNumber))
					&& (after == kLeft || (base == 1 && after == kNumber));
				bool rightBoth = (before == kRight || (base == 0 && before == kNumber))
					&& (after == kRight || (base == 0 && after == kNumber));
				item.level = leftBoth ? (base == 1 ? 2 : 0) : rightBoth ? 1 : base;
			}
		}
	}

	// One line: each stretch from the highest level down to 1 mirrored;
	// then a right-to-left line against the right edge unless the page
	// aligns it.
	void lay_line(std::vector<Item*>& line, int base, int blockRight, bool aligned)
	{
		find_levels(line, base);
		int right = line[0]->right;
		for (Item* item : line)
			right = std::max(right, item->right);
		for (int level = 2; level >= 1; level--) {
			for (size_t i = 0; i < line.size();) {
				if (line[i]->level < level) {
					i++;
					continue;
				}
				size_t j = i;
				while (j + 1 < line.size() && line[j + 1]->level >= level)
					j++;
				mirror(line, i, j);
				i = j + 1;
			}
		}
		int shift = base == 1 && !aligned && blockRight > right ? blockRight - right : 0;
		for (Item* item : line) {
			item->left += shift;
			item->right += shift;
		}
	}

	// A block narrower than a right-to-left container starts at its right:
	// one the engine put against the left edge (its start in left-to-right
	// text) moves across; a centred one stays.
	void place_blocks(const litehtml::element::ptr& block)
	{
		litehtml::style_display display = block->get_display();
		if (display != litehtml::display_block && display != litehtml::display_list_item
			&& display != litehtml::display_table_cell && display != litehtml::display_inline_block)
			return;
		int width = block->get_position().width;
		for (size_t i = 0; i < block->get_children_count(); i++) {
			litehtml::element::ptr child = block->get_child((int)i);
			if (child == NULL || !child->is_visible() || !child->in_normal_flow()
				|| child->get_float() != litehtml::float_none)
				continue;
			litehtml::style_display kind = child->get_display();
			if (kind != litehtml::display_block && kind != litehtml::display_table
				&& kind != litehtml::display_list_item)
				continue;
			int left = child->left();
			int right = left + child->width();
			if (left <= 0 && right < width)
				child->get_position().x += width - right;
		}
	}

	void lay_block(const litehtml::element::ptr& block, Direction inherited)
	{
		Direction direction = direction_of(block, inherited);
		std::vector<Item> items;
		// Blocks inside a dir="auto" one judge their own text.
		collect(block, direction, &items);
		if (direction == kRightToLeft)
			place_blocks(block);
		if (items.empty())
			return;
		std::string text;
		bool anyRight = false;
		for (Item& item : items) {
			if (item.el == NULL)
				continue;
			text.clear();
			item.el->get_text(text);
			item.strength = strength_of(text);
			anyRight = anyRight || item.strength == kRight;
		}
		int base = direction == kRightToLeft ? 1 : 0;
		if (direction == kUnset || direction == kAuto) {
			// The first strong letter decides; numbers are not letters.
			Strength first = kNeutral;
			for (size_t i = 0; i < items.size() && (first == kNeutral || first == kNumber); i++)
				first = items[i].strength;
			base = first == kRight ? 1 : 0;
		}
		if (base == 0 && !anyRight)
			return;

		litehtml::position box = block->get_placement();
		int blockRight = box.x + block->get_position().width;
		const char* align = block->get_style_property("text-align", true, NULL);
		bool aligned = align != NULL && strcasecmp(align, "start") != 0;
		std::vector<Item*> line;
		auto finish = [&]() {
			if (!line.empty())
				lay_line(line, base, blockRight, aligned);
			line.clear();
		};
		for (Item& item : items) {
			if (item.el == NULL) {
				finish();
				continue;
			}
			litehtml::position at = item.el->get_placement();
			item.left = at.x - (item.el->get_position().x - item.el->left());
			item.right = item.left + item.el->width();
			item.top = at.y;
			item.bottom = at.y + std::max(1, at.height);
			// A line ends where the next piece goes back to the left or
			// sits below it.
			if (!line.empty()
				&& (item.left < line.back()->left || item.top >= line.back()->bottom
					|| item.bottom <= line.back()->top))
				finish();
			line.push_back(&item);
		}
		finish();
		for (Item& item : items) {
			if (item.el == NULL)
				continue;
			litehtml::position at = item.el->get_placement();
			int was = at.x - (item.el->get_position().x - item.el->left());
			item.el->get_position().x += item.left - was;
		}
	}

} // namespace

void page_set_directions(const litehtml::element::ptr& root)
{
	if (root != NULL)
		lay_block(root, kUnset);
}

} // namespace kit
