// The strips the host draws above the add-on's view: the part's title, and
// a message's From, To, Date and Subject. Their text is fitted by the
// image's own utils_TextRect, as the mail client fits it.
#ifndef ORVET_HOST_STRIPS_H
#define ORVET_HOST_STRIPS_H

#include <string>

#include <View.h>

#include "host/mail_file.h"
#include "utils/text_fit.h"

namespace strips {

typedef decltype(&utils_TextRect) FitFunction;

const float kTitleStripHeight = 20;

// The window's title strip: the part's file name, fitted and centred, above
// the add-on's view.
class TitleStrip : public BView {
public:
	TitleStrip(BRect frame, const char* title, FitFunction fit);
	void Draw(BRect) override;

private:
	std::string fTitle;
	FitFunction fFit;
};

// Adds a title strip across the top of the window, under its lock.
void add_title_strip(BWindow* window, const char* title, FitFunction fit);

// A message's From, To, Date and Subject, in a strip below the title strip,
// each line fitted to the window's width.
class HeaderStrip : public BView {
public:
	HeaderStrip(float width, const mailfile::Headers& headers, FitFunction fit);
	void Draw(BRect) override;

	static float LineHeight();
	static float Height() { return 4 * LineHeight() + 9; }

private:
	struct Line {
		const char* label;
		std::string value;
	};
	Line fLines[4];
	FitFunction fFit;
};

} // namespace strips

#endif
