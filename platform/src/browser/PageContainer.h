// The engine's side of the page view: litehtml lays the page out and calls
// this container to measure and draw. It draws with the kit's own fonts and
// into the view's frame buffer, never fetches anything (no network, no
// file but the page, no script), and knows only the images the page carries
// as data: URLs; every other image is its alternative text or a placeholder
// (see PageElements). It makes the engine's elements itself (PageElements)
// and its drawing, text and pictures are in PageContainerDrawing,
// PageContainerText and PageContainerImages.
#ifndef KIT_BROWSER_PAGE_CONTAINER_H
#define KIT_BROWSER_PAGE_CONTAINER_H

#include <litehtml.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <Font.h>
#include <Point.h>

#include "browser/PageImage.h"
#include "browser/PageMatching.h"

class BView;

namespace kit {

class PageContainer : public litehtml::document_container {
public:
	// Decoded pixels of all a page's images together.
	static const int64 kMaxPagePixels = 64 << 20;

	explicit PageContainer(BView* view);
	virtual ~PageContainer();

	// The part of the page the view shows: its size, and where the page's
	// origin is in the view's coordinates (both in the view's pixels).
	void SetViewport(int width, int height, BPoint origin);
	// The zoom: the engine lays the page out in CSS pixels, each drawn as
	// scale pixels of the view (PageContainerScale.cpp); the viewport the
	// page sees is the view's size over it.
	void SetScale(float scale);
	float Scale() const { return fScale; }

	litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
		litehtml::font_style italic, unsigned int decoration, litehtml::font_metrics* fm) override;
	void delete_font(litehtml::uint_ptr font) override;
	int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
	void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
		litehtml::web_color color, const litehtml::position& pos) override;
	int pt_to_px(int pt) const override;
	int get_default_font_size() const override;
	const litehtml::tchar_t* get_default_font_name() const override;
	void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
	void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
		bool redraw_on_ready) override;
	void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
		litehtml::size& sz) override;
	void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
	void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
		const litehtml::position& draw_pos, bool root) override;
	void set_caption(const litehtml::tchar_t* caption) override;
	void set_base_url(const litehtml::tchar_t* base_url) override;
	void link(const std::shared_ptr<litehtml::document>& doc,
		const litehtml::element::ptr& el) override;
	void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
	void set_cursor(const litehtml::tchar_t* cursor) override;
	void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
	void import_css(litehtml::tstring& text, const litehtml::tstring& url,
		litehtml::tstring& baseurl) override;
	void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius,
		bool valid_x, bool valid_y) override;
	void del_clip() override;
	void get_client_rect(litehtml::position& client) const override;
	std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
		const litehtml::string_map& attributes,
		const std::shared_ptr<litehtml::document>& doc) override;
	void get_media_features(litehtml::media_features& media) const override;
	void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

	// How many pictures the page asked for from the network (http:, https:,
	// ftp: or scheme-relative), each address once: none was fetched.
	int32 RemotePictureCount() const;

	// The target of the link the last click went to, taken once; empty when
	// it went to none.
	std::string TakeClickedLink();

	// Pages without a doctype are laid out in quirks mode (see PageElements).
	void SetQuirksMode(bool quirks);
	bool QuirksMode() const;
	// The selector matching budget of the document being made or shown.
	PageMatching* Matching() { return &fMatching; }

	// The font like an engine's one but bold and/or with letters spread by
	// spacing pixels, which the engine has no key for; measured and drawn alike.
	litehtml::uint_ptr FontVariant(litehtml::uint_ptr font, bool bold, int spacing,
		litehtml::font_metrics* fm);
	bool IsBold(litehtml::uint_ptr font) const;

	// Whether an image's own pixels are drawn (a data: URL that decoded);
	// every other one is a placeholder or its alternative text.
	bool ImageShown(const std::string& src) const;

private:
	struct Font {
		BFont font;
		unsigned int decoration;
		float ascent;
		float descent;
		int xHeight;
		int spacing = 0; // added after every character
	};
	struct Image {
		status_t status = B_NO_INIT;
		PageImage pixels;
	};

	const Image* FindImage(const std::string& src) const;
	// The engine's boxes, lengths and fonts in the view's pixels.
	litehtml::position Scaled(const litehtml::position& box) const;
	litehtml::border_radiuses Scaled(const litehtml::border_radiuses& radius) const;
	litehtml::background_paint Scaled(const litehtml::background_paint& bg) const;
	litehtml::borders Scaled(const litehtml::borders& borders) const;
	int ScaledLength(int length) const;

	const Font* FindFont(litehtml::uint_ptr font) const;
	const Font* DrawingFont(litehtml::uint_ptr font);
	void FillMetrics(const Font& font, litehtml::font_metrics* fm) const;
	int SpacedWidth(const Font& font, const char* text) const;
	// Fills a rectangle of page pixels, clipped to the current clip (its
	// rounded corners too); with radius, the rectangle's corners are
	// rounded, their edges anti-aliased.
	void Fill(const litehtml::position& box, const litehtml::web_color& color);
	void Fill(const litehtml::position& box, const litehtml::web_color& color,
		const litehtml::border_radiuses& radius);
	void FillPixel(int x, int y, const litehtml::web_color& color, float coverage);
	void DrawBorderSide(const litehtml::border& border, const litehtml::web_color& color,
		const litehtml::position& strip, bool horizontal);
	void DrawRoundedBorders(const litehtml::borders& borders, const litehtml::position& box);
	void FillDisc(const litehtml::position& box, const litehtml::web_color& color, bool ring);
	void DrawImage(const Image& image, const litehtml::background_paint& bg);
	void DrawImagePart(const Image& image, const litehtml::position& tile,
		const litehtml::position& area, const litehtml::background_paint& bg);
	void DrawPlaceholder(const std::string& src, const litehtml::position& box);
	bool Clip(litehtml::position* box) const;

	BView* fView;
	int fWidth = 0;
	int fHeight = 0;
	BPoint fOrigin;
	std::vector<std::unique_ptr<Font>> fFonts;
	std::map<std::tuple<litehtml::uint_ptr, bool, int>, litehtml::uint_ptr> fVariants;
	bool fQuirks = false;
	PageMatching fMatching;
	std::weak_ptr<litehtml::document> fMatchingDocument;
	std::map<std::string, Image> fImages;
	struct AltText {
		bool given = false; // an alt attribute, if empty
		std::string text;
	};
	std::map<std::string, AltText> fAltTexts; // of <img> by their src
	int64 fDecodedPixels = 0;
	struct ClipBox {
		litehtml::position box; // within the clips outside it
		litehtml::position rounded; // the box its radii are of
		litehtml::border_radiuses radius; // all zero for a plain rectangle
	};
	std::vector<ClipBox> fClips;
	// The innermost clip when it has rounded corners, else null.
	const ClipBox* RoundedClip() const;
	std::string fClickedLink;
	float fScale = 1;
	std::map<litehtml::uint_ptr, std::unique_ptr<Font>> fScaledFonts;
};

} // namespace kit

#endif
