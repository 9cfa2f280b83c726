// The media queries of a page's style sheets (each "@media" rule's list and
// each <style media="...">), evaluated here as a browser evaluates them for
// the page view, and handed to the engine already decided: every list
// becomes "all" or "not all". litehtml 0.6 reads queries its own way: it
// skips the features it does not know, so "(prefers-color-scheme: dark)"
// held, and it reads "screen and" as "all". Here the view is a light,
// screen, 96 dpi page with a fine pointer; a feature or syntax not known
// makes its query false, as in a browser. The view's width and height
// change: the page is built again when a result changes.
#ifndef KIT_BROWSER_PAGE_MEDIA_H
#define KIT_BROWSER_PAGE_MEDIA_H

#include <stddef.h>

#include <string>
#include <vector>

namespace kit {

class PageMedia {
public:
	// Finds the lists in the page's text (UTF-8).
	explicit PageMedia(const std::string& page);

	bool IsEmpty() const { return fLists.empty(); }

	// Whether each list holds in a view of this size, in page order.
	std::vector<bool> Evaluate(int width, int height) const;
	// The page with each list written as its result says.
	std::string Apply(const std::string& page, const std::vector<bool>& results) const;

	// Whether one media query list holds in a view of this size.
	static bool Matches(const std::string& list, int width, int height);

private:
	struct List {
		size_t start;
		size_t length;
		bool attribute; // a media attribute's value, maybe unquoted
	};
	std::vector<List> fLists;
	std::vector<std::string> fTexts;
};

} // namespace kit

#endif
