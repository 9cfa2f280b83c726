// The page view's side of the reader's bar: the link under the pointer and
// the pictures the page asked for and did not get.
#include "browser/PageView.h"

#include <litehtml.h>

#include "browser/PageBar.h"
#include "browser/PageContainer.h"
#include "browser/PageLink.h"
#include "browser/PageWords.h"

namespace kit {

void PageView::SetBar(PageBar* bar)
{
	fBar = bar;
	if (fBar != NULL)
		fBar->SetRemotePictures(fContainer != NULL ? fContainer->RemotePictureCount() : 0);
}

BPoint PageView::PagePoint(BPoint where) const
{
	return BPoint(where.x + fScrollX, where.y + fScroll - NoticeHeight());
}

void PageView::LaidOut()
{
	fWords->Collect(fDocument != NULL ? fDocument->root() : litehtml::element::ptr());
	if (fBar != NULL) {
		fBar->ClearLink();
		fBar->SetRemotePictures(fContainer != NULL ? fContainer->RemotePictureCount() : 0);
	}
}

void PageView::MouseMoved(BPoint where, uint32 transit, const BMessage*)
{
	if (fBar == NULL)
		return;
	if (transit == B_EXITED_VIEW || transit == B_OUTSIDE_VIEW) {
		fBar->ClearLink();
		return;
	}
	BPoint point = PagePoint(where);
	const PageWordLink* link = fWords->LinkAt((int)point.x, (int)point.y);
	if (link != NULL)
		fBar->SetLink(PageLink::Describe(link->href, link->text));
	else
		fBar->ClearLink();
}

} // namespace kit
