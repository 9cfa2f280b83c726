// The stand-in for the system browser's replicant: an archivable view with a
// direct child named "HTMLAreaView" that shows the page. It opens the URL of
// an open-URL message ('NPOP' with the string field "be:url"), handled in
// its window's thread; "file://" URLs are read from disk.
#ifndef _KIT_BROWSER_REPLICANT_H
#define _KIT_BROWSER_REPLICANT_H

#include <View.h>

#define KIT_BROWSER_REPLICANT_CLASS "BrowserReplicant"
#define KIT_OPEN_URL 0x4E504F50 // 'NPOP'
// To the page view: the float "y" is the page's new vertical offset, "x" its
// horizontal one (either or both), clamped to the page.
#define KIT_PAGE_SCROLL 0x50534352 // 'PSCR'
// From the page view to its window: the user clicked a link; the string
// "be:url" is its target as the page gives it. The page follows nothing.
#define KIT_LINK_CLICKED 0x504c4e4b // 'PLNK'

class BrowserReplicantData;
namespace kit {
class PageView;
}

class BrowserReplicant : public BView {
public:
	BrowserReplicant(BRect frame);
	BrowserReplicant(BMessage* archive);
	virtual ~BrowserReplicant();

	static BArchivable* Instantiate(BMessage* archive);
	virtual status_t Archive(BMessage* into, bool deep = true) const;

	virtual void MessageReceived(BMessage* message);
	virtual void AttachedToWindow();
	virtual void Draw(BRect updateRect);

	// Opens the URL as the open-URL message does; B_BAD_VALUE for a malformed
	// URL, B_UNSUPPORTED for a scheme other than "file", or the status of
	// reading the file.
	status_t OpenURL(const char* url);

	// What the last open-URL message asked for and how it went. Safe to call
	// from any thread.
	void GetLastURL(char* buffer, size_t size) const;
	status_t LastStatus() const;
	int32 OpenCount() const;
	size_t LoadedSize() const; // bytes read from the last file

	// The page as laid out: its height and width in pixels, how many
	// layouts it had (one per width), where the view scrolled to (down and
	// sideways), and whether it was cut to the bounds of bounded work. Safe
	// to call from any thread.
	int32 PageHeight() const;
	int32 PageWidth() const;
	int32 LayoutCount() const;
	float ScrollOffset() const;
	float HorizontalScrollOffset() const;
	bool PageCut() const;
	// Whether the page is too large for the memory available: it shows
	// only a notice that says so.
	bool PageTooLarge() const;

private:
	BrowserReplicantData* fBrowserData;
	kit::PageView* fPage;
};

#endif
