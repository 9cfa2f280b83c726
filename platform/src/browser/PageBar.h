// The reader's bar: the band above the page, drawn by the browser replicant
// in the place where the system browser keeps its controls. It shows the
// target of the link under the pointer (its host in bold, a warning when
// the link's text names another site), how many remote pictures the page
// asked for and did not get, the zoom when it is not 100 %, and the find
// field while the reader searches the page. Private to the browser
// stand-in; used in the window's thread.
#ifndef KIT_BROWSER_PAGE_BAR_H
#define KIT_BROWSER_PAGE_BAR_H

#include <functional>
#include <string>

#include <Rect.h>

#include "browser/PageLink.h"

class BView;

namespace kit {

class PageBar {
public:
	static const int32 kHeight = 28;

	// Draws into the view, across its width; the view is asked to redraw
	// the band when something changes.
	explicit PageBar(BView* view);

	void SetLink(const PageLink& link);
	void ClearLink();
	void SetRemotePictures(int32 count);
	void SetZoom(int32 percent);
	void OpenFind();
	void CloseFind();
	void SetFindText(const std::string& text);
	// Match number current (from 1) of count; 0 of 0 for none.
	void SetMatches(int32 current, int32 count);

	bool HasLink() const { return fHasLink; }
	const PageLink& Link() const { return fLink; }
	int32 RemotePictures() const { return fRemotePictures; }
	bool FindOpen() const { return fFindOpen; }
	const std::string& FindText() const { return fFindText; }
	// What the bar says, as plain text (the tests read it).
	std::string Text() const;

	void Draw(BRect updateRect);

	// Cuts the middle out of the text, at character bounds, with an
	// ellipsis in its place, until it measures no more than width; the
	// whole text when it fits, an ellipsis alone when nothing else does.
	static std::string ElideMiddle(const std::string& text, float width,
		const std::function<float(const std::string&)>& measure);
	// The link's pieces cut to fit together in width: the host whole while
	// it fits, the rest cut in the middle, its path first.
	static void FitLink(PageLink* link, float width,
		const std::function<float(const std::string&)>& plain,
		const std::function<float(const std::string&)>& bold);

private:
	void Changed();
	std::string PicturesText() const;
	std::string MatchesText() const;

	BView* fView;
	bool fHasLink = false;
	PageLink fLink;
	int32 fRemotePictures = 0;
	int32 fZoom = 100;
	bool fFindOpen = false;
	std::string fFindText;
	int32 fMatch = 0;
	int32 fMatches = 0;
};

} // namespace kit

#endif
