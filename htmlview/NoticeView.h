// A line of text where the page would be, for a part the view cannot show.
#ifndef ORVET_NOTICE_VIEW_H
#define ORVET_NOTICE_VIEW_H

#include <View.h>

class NoticeView : public BView {
public:
	static constexpr const char* kName = "notice";

	NoticeView(BRect frame, const char* text);

	virtual void Draw(BRect updateRect);

private:
	char fText[256];
};

#endif
