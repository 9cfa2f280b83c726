// A table cell that remembers its layouts. The engine lays a table's cells
// out several times (at their narrowest, their widest, then at the width
// they get), and each layout of a cell lays the tables inside it out again
// the same way, so a page of tables nested n deep costs about 3^n layouts of
// the innermost text: twelve levels round a paragraph took eight seconds.
// A cell's layout depends on the width it is given alone (a cell holds its
// own floats), so a cell given a width it was laid out at before takes the
// sizes of that layout and lays nothing out; the boxes inside are laid out
// for real only when the table places the cell, and only if its last layout
// was at another width. What a cell remembers is of one layout of the page
// (a pass).
#ifndef KIT_BROWSER_PAGE_CELL_H
#define KIT_BROWSER_PAGE_CELL_H

#include <litehtml.h>

#include <memory>
#include <vector>

#include <SupportDefs.h>

namespace kit {

// Starts a layout of a page in this thread: cells forget what they had.
void page_cells_new_pass();
// The pass this thread lays out.
uint64 page_cells_pass();
// Off, every cell is laid out each time the engine asks (tests and
// benchmarks compare both ways). For the whole process.
void page_cells_set_remembering(bool remember);
bool page_cells_remembering();
// Layouts of cells done for real, over the process; each is counted.
uint64 page_cells_layouts();
void page_cells_count_layout();

// Base is the engine's cell (el_td) or a class made from it.
template <class Base> class PageCell : public Base {
public:
	template <class... Arguments>
	explicit PageCell(Arguments&&... arguments) : Base(std::forward<Arguments>(arguments)...)
	{
	}

	int render(int x, int y, int max_width, bool second_pass = false) override
	{
		Key key;
		key.width = max_width;
		key.secondPass = second_pass;
		bool remembers = Remembers();
		if (!remembers || fPass != page_cells_pass()) {
			fLayouts.clear();
			fLaidOut = false;
			fShift = 0;
			fPass = page_cells_pass();
		}
		if (!remembers) {
			page_cells_count_layout();
			return Base::render(x, y, max_width, second_pass);
		}
		fAsked = key;
		fAskedX = x;
		fAskedY = y;
		for (const Layout& l : fLayouts) {
			if (!(l.key == key))
				continue;
			if (fLaidOut && fBoxes == key)
				Unshift();
			this->m_pos = l.pos;
			this->m_pos.x += x - l.x;
			this->m_pos.y += y - l.y;
			this->m_margins = l.margins;
			this->m_padding = l.padding;
			this->m_borders = l.borders;
			return l.result;
		}
		return LayOut(x, y, key);
	}

	// The table places its cells, then aligns what is inside them: the
	// boxes inside must be of the width the cell was last given.
	void apply_vertical_align() override
	{
		if (Remembers() && fLaidOut && fPass == page_cells_pass()) {
			if (!(fBoxes == fAsked)) {
				litehtml::position placed = this->m_pos;
				LayOut(fAskedX, fAskedY, fAsked);
				this->m_pos = placed;
			} else {
				Unshift();
			}
		}
		int before = this->m_boxes.empty() ? 0 : this->m_boxes.front()->top();
		Base::apply_vertical_align();
		fShift = this->m_boxes.empty() ? 0 : this->m_boxes.front()->top() - before;
	}

private:
	struct Key {
		int width = 0;
		bool secondPass = false;
		bool operator==(const Key& other) const
		{
			return width == other.width && secondPass == other.secondPass;
		}
	};
	struct Layout {
		Key key;
		int x, y; // where that layout put the cell
		int result;
		litehtml::position pos;
		litehtml::margins margins, padding, borders;
	};

	// Only a cell that its table lays out and places holds all of its
	// layout: one made a block, a float or positioned lays out with what is
	// around it.
	bool Remembers() const
	{
		litehtml::element::ptr row = this->parent();
		return page_cells_remembering() && this->get_display() == litehtml::display_table_cell
			&& this->get_float() == litehtml::float_none && !this->is_positioned() && row != NULL
			&& row->get_display() == litehtml::display_table_row;
	}

	int LayOut(int x, int y, const Key& key)
	{
		page_cells_count_layout();
		fShift = 0;
		int result = Base::render(x, y, key.width, key.secondPass);
		fLaidOut = true;
		fBoxes = key;
		Layout* layout = NULL;
		for (Layout& l : fLayouts) {
			if (l.key == key)
				layout = &l;
		}
		if (layout == NULL) {
			fLayouts.emplace_back();
			layout = &fLayouts.back();
		}
		layout->key = key;
		layout->x = x;
		layout->y = y;
		layout->result = result;
		layout->pos = this->m_pos;
		layout->margins = this->m_margins;
		layout->padding = this->m_padding;
		layout->borders = this->m_borders;
		return result;
	}

	// Takes back the table's vertical alignment of the boxes inside.
	void Unshift()
	{
		if (fShift == 0)
			return;
		for (auto& box : this->m_boxes)
			box->y_shift(-fShift);
		fShift = 0;
	}

	uint64 fPass = 0;
	std::vector<Layout> fLayouts;
	// The width the boxes inside are of, and the one last asked for.
	bool fLaidOut = false;
	Key fBoxes;
	Key fAsked;
	int fAskedX = 0, fAskedY = 0;
	// How far the table's vertical alignment moved the boxes since.
	int fShift = 0;
};

} // namespace kit

#endif
