// The presentational hints of the HTML standard's rendering section that
// litehtml 0.6 lacks or reads otherwise, added to the engine's own element
// classes (PageElements makes them for the container) as they read their
// attributes and styles:
// - a table's border draws lines only when it parses to more than zero,
//   outset round the table and 1px inset round its cells;
// - a table's cellpadding is its cells' padding;
// - height on a table, a row or a cell is its height (spacer cells);
// - bgcolor is read as a legacy colour (an empty or "transparent" one is
//   none; "#fff" and names as in CSS; anything else by the legacy rules);
// - <center> and align=center (or middle) on div, td, th, tr, the row
//   groups and caption centre their text and their descendant blocks, as
//   browsers' "-webkit-center" does: a table or div inside is centred
//   unless it aligns itself, and a table so centred starts its own text at
//   the left again; align=right moves them to the right the same way;
// - the body's text and link attributes colour its text and its links;
// - a table or picture aligned left or right floats there; a picture's
//   other alignments are vertical, its hspace and vspace margins;
// - a table's max-width caps its width (the engine ignores it on tables).
// Hints sit below the page's own style sheets, as in a browser.
#ifndef KIT_BROWSER_PAGE_HINTS_H
#define KIT_BROWSER_PAGE_HINTS_H

#include <litehtml.h>

#include <string>

namespace kit {

class PageHints {
public:
	enum Align { kNone, kCentre, kLeft, kRight };

	// A legacy colour value as "#rrggbb"; empty when it gives none.
	static std::string LegacyColor(const std::string& value);
	// The rules for parsing dimension values: "20px", "50%", or empty on
	// an error or zero.
	static std::string Dimension(const char* value);
	// The rules for parsing non-negative integers: -1 on an error.
	static long NonNegativeInteger(const char* value);

	// The hints of the element's attributes, into its style.
	static void AddAttributeHints(litehtml::element* element, litehtml::style* style);
	// How the element's container aligns it, if it is a block that its
	// container's align attribute (or <center>) moves, as "-webkit-center"
	// and "-webkit-right" do; read before its styles, when a table so
	// aligned gets its text-align reset.
	static Align AlignedBeforeStyles(litehtml::element* element, litehtml::style* style);
	// The margins that align a block, unless one of its own is auto.
	static void AlignMargins(Align align, litehtml::css_margins* margins);
	// The width a table is capped at, or -1.
	static int TableCap(const litehtml::element& element, const litehtml::css_length& maxWidth,
		int fontSize, int containerWidth);
};

// The engine's element of class Base with the hints on top.
template <class Base> class PageHinted : public Base {
public:
	explicit PageHinted(const std::shared_ptr<litehtml::document>& doc) : Base(doc) {}

	void parse_attributes() override
	{
		Base::parse_attributes();
		PageHints::AddAttributeHints(this, &this->m_style);
	}

	void parse_styles(bool isReparse) override
	{
		PageHints::Align align = PageHints::AlignedBeforeStyles(this, &this->m_style);
		Base::parse_styles(isReparse);
		if (align != PageHints::kNone)
			PageHints::AlignMargins(align, &this->m_css_margins);
	}

	int render(int x, int y, int maxWidth, bool secondPass) override
	{
		int width = Base::render(x, y, maxWidth, secondPass);
		int cap = PageHints::TableCap(*this, this->m_css_max_width, this->m_font_size, maxWidth);
		int box = this->m_pos.width + this->m_padding.left + this->m_padding.right
			+ this->m_borders.left + this->m_borders.right;
		if (cap < 0 || box <= cap)
			return width;
		// Again at the cap, as a width would have it.
		litehtml::css_length given = this->m_css_width;
		this->m_css_width.set_value((float)cap, litehtml::css_units_px);
		width = Base::render(x, y, maxWidth, secondPass);
		this->m_css_width = given;
		return width;
	}
};

} // namespace kit

#endif
