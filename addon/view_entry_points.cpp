// The two entry points through which the host gets views.
#include "addon/addon.h"

#include "htmlview/HTMLView.h"

extern "C" {

OrvetAddOnView* addon_CreateBView(void*, void*, void*, void*, BRect frame, const char* hostPath,
	void* data, int32 length, const char* fileName, void*, void*, const char* text)
{
	BRect viewFrame = frame;
	return new HTMLView(data, fileName, length, text, hostPath, viewFrame, "yyy", B_FOLLOW_ALL,
		B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS | B_NAVIGABLE);
}

bool addon_CanCreateBView(void*, const char* mimeType, void*, void*, int32* value)
{
	*value = 16;
	return cistrncmp(mimeType, "text/html", 9) == 0;
}

} // extern "C"
