/*
 * Draws two strips stacked at the top of a window, with all text passed through the fit function
 * given at construction. Both views redraw from their own copies of the caller's strings. The
 * title strip is added under the window's lock, while the header strip works out its height from
 * the plain font before it belongs to any window.
 */
#include "host/strips.h"

#include <algorithm>

#include <Window.h>

namespace strips {

TitleStrip::TitleStrip(BRect frame, const char* title, FitFunction fit)
	: BView(frame, "title strip", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		B_WILL_DRAW | B_FULL_UPDATE_ON_RESIZE),
	  fTitle(title), fFit(fit)
{
	SetViewColor(232, 232, 232);
	SetLowColor(232, 232, 232);
	SetHighColor(40, 40, 40);
	SetFont(be_bold_font);
}

void TitleStrip::Draw(BRect)
{
	BRect bounds = Bounds();
	fFit(this, BRect(bounds.left + 6, bounds.top, bounds.right - 6, bounds.bottom), fTitle.c_str(),
		1);
}

void add_title_strip(BWindow* window, const char* title, FitFunction fit)
{
	if (!window->Lock())
		return;
	window->AddChild(
		new TitleStrip(BRect(0, 0, window->Bounds().Width(), kTitleStripHeight - 1), title, fit));
	window->Unlock();
}

HeaderStrip::HeaderStrip(float width, const mailfile::Headers& headers, FitFunction fit)
	: BView(BRect(0, kTitleStripHeight, width - 1, kTitleStripHeight + Height() - 1), "headers",
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW),
	  fFit(fit)
{
	SetViewColor(236, 236, 236);
	fLines[0] = {"From:", headers.from};
	fLines[1] = {"To:", headers.to};
	fLines[2] = {"Date:", headers.date};
	fLines[3] = {"Subject:", headers.subject};
}

float HeaderStrip::LineHeight()
{
	font_height height;
	be_plain_font->GetHeight(&height);
	// The cast drops the fraction, so that lines start on whole pixels: 9.5 + 2.5 + 0.5 + 3 = 15.5
	// gives 15, and Height() is then 4 * 15 + 9 = 69.
	return (float)(int)(height.ascent + height.descent + height.leading + 3);
}

void HeaderStrip::Draw(BRect)
{
	BRect bounds = Bounds();
	float labelWidth = 0;
	// Measured in bold, as the labels are drawn, so that the widest one sets where all the values
	// start.
	for (const Line& line : fLines)
		labelWidth = std::max(labelWidth, be_bold_font->StringWidth(line.label));
	SetHighColor(0, 0, 0);
	SetDrawingMode(B_OP_OVER);
	for (int i = 0; i < 4; i++) {
		float top = 4 + i * LineHeight();
		BRect label(8, top, 8 + labelWidth, top + LineHeight() - 1);
		BRect value(label.right + 8, top, bounds.right - 8, label.bottom);
		SetFont(be_bold_font);
		fFit(this, label, fLines[i].label, 0);
		SetFont(be_plain_font);
		fFit(this, value, fLines[i].value.c_str(), 0);
	}
	SetHighColor(180, 180, 180);
	StrokeLine(BPoint(0, bounds.bottom), BPoint(bounds.right, bounds.bottom));
}

} // namespace strips
