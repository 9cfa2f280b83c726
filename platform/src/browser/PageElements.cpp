#include "browser/PageElements.h"

#include <litehtml.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <litehtml/el_anchor.h>
#include <litehtml/el_base.h>
#include <litehtml/el_body.h>
#include <litehtml/el_break.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_image.h>
#include <litehtml/el_link.h>
#include <litehtml/el_para.h>
#include <litehtml/el_script.h>
#include <litehtml/el_style.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_title.h>
#include <litehtml/el_tr.h>

#include "browser/PageCell.h"
#include "browser/PageContainer.h"
#include "browser/PageHints.h"
#include "browser/PageMatching.h"

namespace kit {

namespace {

	// Lengths past this are a page's mistake, not a layout.
	const float kMaxLength = 10000;
	// Letter-spacing is held to this, either way: past it no text reads.
	const int kMaxSpacing = 100;
	// The mark before a missing picture's alternative text.
	const int kIconWidth = 16;
	const int kIconHeight = 16;

	bool is_block_level(litehtml::style_display display)
	{
		return display == litehtml::display_block || display == litehtml::display_list_item
			|| display == litehtml::display_table || display == litehtml::display_inline_block
			|| display == litehtml::display_table_cell;
	}

	// A length property in pixels, 0 for "normal", a percentage or nonsense.
	int length_property(const litehtml::element& element, const char* name, int fontSize)
	{
		const char* value = element.get_style_property(name, true, "normal");
		if (value == NULL || strcasecmp(value, "normal") == 0)
			return 0;
		litehtml::css_length length;
		length.fromString(value, "normal", 0);
		if (length.is_predefined() || length.units() == litehtml::css_units_percentage
			|| !(fabsf(length.val()) < kMaxLength))
			return 0;
		std::shared_ptr<litehtml::document> doc = element.get_document();
		return doc != NULL ? doc->cvt_units(length, fontSize) : 0;
	}

	// The engine's element of class Base with what its version lacks: weights
	// 100 to 700 all reach the container as 400, letter-spacing never does,
	// max-height holds only pictures, and quirks mode is unknown to it.
	template <class Base> class PageTag : public Base {
	public:
		PageTag(const std::shared_ptr<litehtml::document>& doc, PageContainer* container)
			: Base(doc), fContainer(container)
		{
		}

		void init_font() override
		{
			Base::init_font();
			const char* weight = this->get_style_property("font-weight", true, "normal");
			int value = weight != NULL ? atoi(weight) : 0;
			// 800 and 900 the engine passes on as they are.
			bool bold = value >= 600 && value < 800 && !fContainer->IsBold(this->m_font);
			int spacing = std::max(-kMaxSpacing,
				std::min(kMaxSpacing, length_property(*this, "letter-spacing", this->m_font_size)));
			if (bold || spacing != 0)
				this->m_font = fContainer->FontVariant(this->m_font, bold, spacing,
					&this->m_font_metrics);
		}

		void parse_styles(bool isReparse) override
		{
			Base::parse_styles(isReparse);
			// Quirks mode ignores the line height of a block whose lines hold
			// only inline elements: they are as tall as those elements' own.
			if (fContainer->QuirksMode() && IgnoresStrut()) {
				this->m_line_height = 0;
				this->m_font_metrics.height = 0;
				this->m_font_metrics.ascent = 0;
				this->m_font_metrics.descent = 0;
			}
		}

		int render(int x, int y, int maxWidth, bool secondPass) override
		{
			int width = Base::render(x, y, maxWidth, secondPass);
			litehtml::style_display display = this->get_display();
			if (display != litehtml::display_block && display != litehtml::display_inline_block)
				return width;
			const litehtml::css_length& most = this->m_css_max_height;
			if (most.is_predefined() || most.units() == litehtml::css_units_percentage
				|| !(fabsf(most.val()) < kMaxLength))
				return width;
			std::shared_ptr<litehtml::document> doc = this->get_document();
			litehtml::css_length copy = most;
			int limit = doc != NULL ? doc->cvt_units(copy, this->m_font_size) : -1;
			if (limit >= 0 && this->m_pos.height > limit)
				this->m_pos.height = limit;
			return width;
		}

	protected:
		bool IgnoresStrut() const
		{
			litehtml::style_display display = this->get_display();
			if (this->is_break() || this->is_replaced() || this->get_children_count() == 0
				|| (display != litehtml::display_block && display != litehtml::display_inline_block
					&& display != litehtml::display_table_cell))
				return false;
			// Text of its own, a space between two inline boxes included,
			// keeps the line height.
			bool inlineBefore = false, spaceAfterInline = false;
			for (size_t i = 0; i < this->get_children_count(); i++) {
				litehtml::element::ptr child = this->get_child((int)i);
				litehtml::style_display childDisplay = child->get_display();
				if (childDisplay == litehtml::display_none)
					continue;
				if (child->is_white_space()) {
					spaceAfterInline = spaceAfterInline || inlineBefore;
					continue;
				}
				if (childDisplay == litehtml::display_inline_text)
					return false;
				bool inlineBox = childDisplay == litehtml::display_inline
					|| childDisplay == litehtml::display_inline_block;
				if (inlineBox && spaceAfterInline)
					return false;
				inlineBefore = inlineBox;
				spaceAfterInline = false;
			}
			return true;
		}

		PageContainer* fContainer;
	};

	// A <br> is a block of no height to the engine, so a second one in a row
	// left no empty line. One that starts a line (after another break, a
	// block or nothing) is one line tall.
	class PageBreak : public PageTag<litehtml::el_break> {
	public:
		using PageTag::PageTag;

		int render(int x, int y, int maxWidth, bool secondPass) override
		{
			int width = PageTag::render(x, y, maxWidth, secondPass);
			if (StartsLine())
				m_pos.height = line_height();
			return width;
		}

	private:
		bool StartsLine() const { return line_starts_before(this); }

		// Whether nothing is on the line where element would begin.
		static bool line_starts_before(const litehtml::element* element)
		{
			litehtml::element::ptr parent = element->parent();
			if (parent == NULL)
				return false;
			litehtml::element::ptr previous = last_shown(parent, element);
			if (previous == NULL)
				return parent->get_display() != litehtml::display_inline
					|| line_starts_before(parent.get());
			return ends_line(previous);
		}

		// The last child before `before` (all when null) that is not white
		// space or hidden.
		static litehtml::element::ptr last_shown(const litehtml::element::ptr& parent,
			const litehtml::element* before)
		{
			litehtml::element::ptr last;
			for (size_t i = 0; i < parent->get_children_count(); i++) {
				litehtml::element::ptr child = parent->get_child((int)i);
				if (child.get() == before)
					break;
				if (!child->is_white_space() && child->get_display() != litehtml::display_none)
					last = child;
			}
			return last;
		}

		static bool ends_line(const litehtml::element::ptr& element)
		{
			if (element->is_break())
				return true;
			litehtml::style_display display = element->get_display();
			if (display == litehtml::display_inline) {
				litehtml::element::ptr last = last_shown(element, NULL);
				return last != NULL && ends_line(last);
			}
			return is_block_level(display) && display != litehtml::display_inline_block;
		}
	};

	// A picture that is not drawn takes the room a browser gives it: its
	// alternative text, inline, where it has one and is not a block (and,
	// in quirks mode, has no size given); the box of its size where the page
	// gives both; else a box its text fits
	// in, a small mark where it has no alt attribute, and nothing where it
	// has alt="" (a spacer, a tracking pixel, a remote hero picture).
	class PageImageElement : public PageTag<PageHinted<litehtml::el_image>> {
	public:
		using PageTag::PageTag;

		int render(int x, int y, int maxWidth, bool secondPass) override
		{
			int width = PageTag::render(x, y, maxWidth, secondPass);
			Mode mode = GetMode();
			if (mode == kDrawn || mode == kGivenBox)
				return width;
			int outside = width - m_pos.width;
			litehtml::size size;
			OwnSize(mode, maxWidth, &size);
			m_pos.width = size.width;
			m_pos.height = size.height;
			return m_pos.width + outside;
		}

		void get_content_size(litehtml::size& size, int maxWidth) override
		{
			Mode mode = GetMode();
			if (mode == kDrawn || mode == kGivenBox)
				PageTag::get_content_size(size, maxWidth);
			else
				OwnSize(mode, maxWidth, &size);
		}

		int get_base_line() override
		{
			if (GetMode() != kAltText)
				return PageTag::get_base_line();
			litehtml::font_metrics metrics;
			get_font(&metrics);
			return metrics.descent;
		}

		void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override
		{
			if (GetMode() != kAltText) {
				PageTag::draw(hdc, x, y, clip);
				return;
			}
			draw_background(hdc, x, y, clip);
			litehtml::position pos = m_pos;
			pos.x += x;
			pos.y += y;
			if (clip != NULL && !pos.does_intersect(clip))
				return;
			litehtml::borders frame;
			litehtml::border line;
			line.width = 1;
			line.style = litehtml::border_style_solid;
			line.color = litehtml::web_color(0xa0, 0xa0, 0xa0);
			frame.left = frame.right = frame.top = frame.bottom = line;
			int iconHeight = std::min(kIconHeight - 2, pos.height);
			fContainer->draw_borders(hdc, frame,
				litehtml::position(pos.x + 1, pos.y + (pos.height - iconHeight) / 2, kIconWidth - 4,
					iconHeight),
				false);
			std::shared_ptr<litehtml::document> doc = get_document();
			litehtml::web_color color = get_color("color", true,
				doc != NULL ? doc->get_def_color() : litehtml::web_color());
			litehtml::uint_ptr font = get_font();
			fContainer->draw_text(hdc, AltText(), font, color,
				litehtml::position(pos.x + kIconWidth, pos.y, pos.width - kIconWidth, pos.height));
		}

	private:
		enum Mode { kDrawn, kAltText, kGivenBox, kOwnBox };

		const char* AltText() const
		{
			const char* alt = get_attr("alt");
			return alt != NULL ? alt : "";
		}

		Mode GetMode() const
		{
			if (fContainer->ImageShown(get_attr("src", "")))
				return kDrawn;
			litehtml::style_display display = get_display();
			bool sized = !m_css_width.is_predefined() && !m_css_height.is_predefined();
			// Quirks mode keeps the box of a picture whose size is given.
			if (*AltText() != '\0'
				&& (display == litehtml::display_inline
					|| display == litehtml::display_inline_block)
				&& !(sized && fContainer->QuirksMode()))
				return kAltText;
			return sized ? kGivenBox : kOwnBox;
		}

		void OwnSize(Mode mode, int parentWidth, litehtml::size* size)
		{
			litehtml::font_metrics metrics;
			litehtml::uint_ptr font = get_font(&metrics);
			int textWidth = fContainer->text_width(AltText(), font);
			if (mode == kAltText) {
				size->width = kIconWidth + textWidth;
				size->height = std::max(metrics.height, 1);
			} else if (get_attr("alt") == NULL) {
				size->width = kIconWidth;
				size->height = kIconHeight;
			} else if (*AltText() == '\0') {
				size->width = size->height = 0;
			} else {
				// A block: the width it is given, the height of its text.
				size->width = m_css_width.is_predefined()
					? textWidth + 10
					: (int)m_css_width.calc_percent(parentWidth);
				size->height = metrics.height + 8;
			}
		}
	};

	// Every element is counted as it is matched, each of the engine's own
	// class for its tag where it is not one of ours.
	template <class Element>
	std::shared_ptr<litehtml::element> make(const std::shared_ptr<litehtml::document>& doc,
		PageContainer* container)
	{
		return std::make_shared<PageMatched<Element>>(container->Matching(), doc, container);
	}

	template <class Element>
	std::shared_ptr<litehtml::element> engines(const std::shared_ptr<litehtml::document>& doc,
		PageContainer* container)
	{
		return std::make_shared<PageMatched<Element>>(container->Matching(), doc);
	}

} // namespace

std::shared_ptr<litehtml::element> page_element(const char* tag,
	const std::shared_ptr<litehtml::document>& doc, PageContainer* container)
{
	if (tag == NULL)
		return NULL;
	if (strcmp(tag, "img") == 0)
		return make<PageImageElement>(doc, container);
	if (strcmp(tag, "br") == 0)
		return make<PageBreak>(doc, container);
	if (strcmp(tag, "p") == 0)
		return make<PageTag<litehtml::el_para>>(doc, container);
	if (strcmp(tag, "div") == 0)
		return make<PageTag<PageHinted<litehtml::el_div>>>(doc, container);
	if (strcmp(tag, "td") == 0 || strcmp(tag, "th") == 0)
		return make<PageCell<PageTag<PageHinted<litehtml::el_td>>>>(doc, container);
	if (strcmp(tag, "a") == 0)
		return make<PageTag<PageHinted<litehtml::el_anchor>>>(doc, container);
	if (strcmp(tag, "font") == 0)
		return make<PageTag<litehtml::el_font>>(doc, container);
	if (strcmp(tag, "body") == 0)
		return make<PageTag<PageHinted<litehtml::el_body>>>(doc, container);
	// The engine's classes that hold no text of their own, two with hints,
	// the others as the engine makes them for their tags.
	if (strcmp(tag, "table") == 0)
		return engines<PageHinted<litehtml::el_table>>(doc, container);
	if (strcmp(tag, "tr") == 0)
		return engines<PageHinted<litehtml::el_tr>>(doc, container);
	if (strcmp(tag, "link") == 0)
		return engines<litehtml::el_link>(doc, container);
	if (strcmp(tag, "title") == 0)
		return engines<litehtml::el_title>(doc, container);
	if (strcmp(tag, "style") == 0)
		return engines<litehtml::el_style>(doc, container);
	if (strcmp(tag, "base") == 0)
		return engines<litehtml::el_base>(doc, container);
	if (strcmp(tag, "script") == 0)
		return engines<litehtml::el_script>(doc, container);
	return make<PageTag<PageHinted<litehtml::html_tag>>>(doc, container);
}

bool page_is_quirks(const std::string& text)
{
	// Past a byte order mark, white space, comments and an XML declaration,
	// the first markup is
	// a doctype or it is not.
	size_t at = 0;
	if (text.compare(0, 3, "\xef\xbb\xbf") == 0)
		at = 3;
	for (;;) {
		while (at < text.size() && strchr(" \t\r\n\f", text[at]) != NULL)
			at++;
		size_t end;
		if (text.compare(at, 4, "<!--") == 0)
			end = text.find("-->", at + 4), end = end != std::string::npos ? end + 3 : end;
		else if (text.compare(at, 2, "<?") == 0)
			end = text.find('>', at + 2), end = end != std::string::npos ? end + 1 : end;
		else
			break;
		if (end == std::string::npos)
			return true;
		at = end;
	}
	return !(text.size() - at >= 9 && strncasecmp(text.c_str() + at, "<!doctype", 9) == 0);
}

} // namespace kit
