/*
 * Paints one line of black text at the top left of a white view.
 */
#include "htmlview/NoticeView.h"

#include <Font.h>

#include "utils/copy_bounded.h"

static const float kMargin = 8;

NoticeView::NoticeView(BRect frame, const char* text)
	: BView(frame, kName, B_FOLLOW_ALL, B_WILL_DRAW)
{
	SetViewColor(make_color(255, 255, 255, 255));
	copy_bounded(fText, text, sizeof(fText));
}

void NoticeView::Draw(BRect)
{
	font_height height;
	GetFontHeight(&height);
	SetHighColor(make_color(0, 0, 0, 255));
	SetLowColor(ViewColor());
	// DrawString takes the baseline, hence the added ascent.
	DrawString(fText, BPoint(kMargin, kMargin + height.ascent));
}
