/*
 * Keeps what the engine needs to know of the page's surroundings and turns away what would leave
 * the page: linked sheets, imports, captions and cursors. SetViewport stores the size in view
 * pixels, and the client rectangle and media features both give it to the engine divided by the
 * zoom. While the engine builds a document, create_element notes each picture's alternative text,
 * which draw_background looks up later by the same src. A click only leaves its target here until
 * TakeClickedLink collects it.
 */
#include "browser/PageContainer.h"

#include <strings.h>

#include <View.h>

#include "browser/PageElements.h"

namespace kit {

PageContainer::PageContainer(BView* view) : fView(view)
{
}

PageContainer::~PageContainer()
{
}

void PageContainer::SetViewport(int width, int height, BPoint origin)
{
	fWidth = width;
	fHeight = height;
	fOrigin = origin;
}

void PageContainer::set_caption(const litehtml::tchar_t*)
{
}

void PageContainer::set_base_url(const litehtml::tchar_t*)
{
}

void PageContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&)
{
	// Linked style sheets stay unread: nothing but the page is opened.
}

void PageContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&)
{
	// Nothing is followed here: the page view hands the link on.
	fClickedLink = url != NULL ? url : "";
}

std::string PageContainer::TakeClickedLink()
{
	// The swap leaves fClickedLink empty, so a second call returns an empty string until another
	// link is clicked.
	std::string link;
	link.swap(fClickedLink);
	return link;
}

void PageContainer::set_cursor(const litehtml::tchar_t*)
{
}

void PageContainer::import_css(litehtml::tstring& text, const litehtml::tstring&,
	litehtml::tstring&)
{
	text.clear(); // @import is never followed
}

void PageContainer::get_client_rect(litehtml::position& client) const
{
	// A view 800 pixels wide at scale 2 is a page 400 CSS pixels wide; fractions are cut off.
	client = litehtml::position(0, 0, (int)(fWidth / fScale), (int)(fHeight / fScale));
}

std::shared_ptr<litehtml::element> PageContainer::create_element(const litehtml::tchar_t* tag_name,
	const litehtml::string_map& attributes, const std::shared_ptr<litehtml::document>& doc)
{
	if (tag_name != NULL && strcasecmp(tag_name, "img") == 0) {
		auto src = attributes.find("src");
		if (src != attributes.end()) {
			auto alt = attributes.find("alt");
			// Pictures that share a src share one entry, and the last one made sets it.
			AltText& text = fAltTexts[src->second];
			text.given = alt != attributes.end();
			text.text = text.given ? alt->second : "";
		}
	}
	// A document made anew matches with a whole budget.
	if (fMatchingDocument.expired() || fMatchingDocument.owner_before(doc)
		|| doc.owner_before(fMatchingDocument)) {
		// Two handles are of one document when neither is owner_before the other, which needs no
		// lock; expired() also covers the first document.
		fMatching.Start();
		fMatchingDocument = doc;
	}
	return page_element(tag_name, doc, this);
}

void PageContainer::SetQuirksMode(bool quirks)
{
	fQuirks = quirks;
}

bool PageContainer::QuirksMode() const
{
	return fQuirks;
}

void PageContainer::get_media_features(litehtml::media_features& media) const
{
	media.type = litehtml::media_type_screen;
	media.width = media.device_width = (int)(fWidth / fScale);
	media.height = media.device_height = (int)(fHeight / fScale);
	media.color = 8;
	media.color_index = 0;
	media.monochrome = 0;
	media.resolution = 96;
}

void PageContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
	language = "en";
	culture = "";
}

} // namespace kit
