/*
 * Lets test code drive a window and read its private state through plain functions. Calls that
 * need work done in the window's thread post a message and block until it is handled. The others
 * read directly, under the window's lock for window state, or through atomics and a view's own
 * mutexes for its counters and logs. The two take functions empty the log they return, so a second
 * call yields only what came in between. A null window or view gives an error, zero or an empty
 * result.
 */
#include <kit/Observe.h>

#include <Message.h>
#include <Window.h>

#include "interface/FontCache.h"
#include "interface/InterfacePrivate.h"
#include "app/MessagePrivate.h"
#include "interface/ScreenWindow.h"

status_t kit_window_pulse(BWindow* window)
{
	if (window == NULL)
		return B_BAD_VALUE;
	// Blocks until the pulse has been handled, so a count read afterwards includes it. It fails
	// with B_NO_INIT before the window runs and B_WOULD_BLOCK from its own thread.
	return kit::window_post_and_wait(window, KIT_MSG_PULSE_SYNC);
}

status_t kit_window_sync(BWindow* window)
{
	if (window == NULL)
		return B_BAD_VALUE;
	return kit::window_post_and_wait(window, KIT_MSG_SYNC);
}

int32 kit_view_pulse_count(const BView* view)
{
	if (view == NULL)
		return 0;
	return BViewData::Of(view)->pulseCount.load();
}

std::vector<BRect> kit_view_take_invalidations(BView* view)
{
	std::vector<BRect> taken;
	if (view == NULL)
		return taken;
	BViewData* data = BViewData::Of(view);
	std::lock_guard<std::mutex> guard(data->invalidationLock);
	// The swap hands over the whole log and leaves an empty one behind in one step under the
	// mutex, so a rectangle recorded meanwhile is neither lost nor returned twice.
	taken.swap(data->invalidations);
	return taken;
}

const uint8* kit_window_frame_buffer(BWindow* window, int32* width, int32* height,
	int32* bytesPerRow)
{
	if (window == NULL)
		return NULL;
	kit::WindowLocker locker(window);
	const kit::FrameBuffer& buffer = BWindowData::Of(window)->buffer;
	if (width != NULL)
		*width = buffer.Width();
	if (height != NULL)
		*height = buffer.Height();
	if (bytesPerRow != NULL)
		*bytesPerRow = buffer.BytesPerRow();
	return buffer.Bits();
}

rgb_color kit_window_pixel(BWindow* window, int32 x, int32 y)
{
	if (window == NULL)
		return make_color(0, 0, 0, 0);
	kit::WindowLocker locker(window);
	return BWindowData::Of(window)->buffer.Pixel(x, y);
}

status_t kit_window_write_png(BWindow* window, const char* path)
{
	if (window == NULL)
		return B_BAD_VALUE;
	kit::WindowLocker locker(window);
	return BWindowData::Of(window)->buffer.WritePNG(path);
}

status_t kit_window_keep_in_memory(BWindow* window)
{
	if (window == NULL)
		return B_BAD_VALUE;
	kit::WindowLocker locker(window);
	BWindowData* data = BWindowData::Of(window);
	// The choice must be made before the window starts; later calls are refused and leave the flag
	// as it was.
	if (data->started)
		return B_NOT_ALLOWED;
	data->keepInMemory = true;
	return B_OK;
}

bool kit_window_on_screen(BWindow* window)
{
	if (window == NULL)
		return false;
	kit::WindowLocker locker(window);
	return BWindowData::Of(window)->screen != NULL;
}

status_t kit_window_flush_screen(BWindow* window, bool wholeFrame)
{
	if (window == NULL)
		return B_BAD_VALUE;
	BMessage message(KIT_MSG_SCREEN_FLUSH);
	message.AddBool(KIT_WHOLE_FRAME_FIELD, wholeFrame);
	return kit::window_post_and_wait(window, &message);
}

void kit_screen_prepare()
{
	kit::ScreenWindow::Prepare();
}

int64 kit_window_screen_pixels(BWindow* window)
{
	if (window == NULL)
		return 0;
	kit::WindowLocker locker(window);
	kit::ScreenWindow* screen = BWindowData::Of(window)->screen;
	return screen != NULL ? screen->PixelsSent() : 0;
}

status_t kit_view_drop_message(BView* view, const BMessage* message, BPoint where)
{
	if (view == NULL || message == NULL)
		return B_BAD_VALUE;
	BWindow* window = view->Window();
	if (window == NULL)
		return B_BAD_VALUE;
	// The drop fields go into a copy, since the caller's message is const.
	BMessage dropped(*message);
	BPoint screen;
	{
		kit::WindowLocker locker(window);
		// Drop points are on the screen, as the platform gives them.
		screen = BViewData::Of(view)->WindowOrigin() + where + window->Frame().LeftTop();
	}
	// With the view's origin at (10, 20) in a window at (100, 100), a drop at (5, 5) in the view
	// is marked as (115, 125).
	status_t status = kit::message_set_dropped(&dropped, screen, BPoint(0, 0));
	if (status != B_OK)
		return status;
	return window->PostMessage(&dropped, view);
}

void kit_view_record_text(BView* view, bool record)
{
	if (view == NULL)
		return;
	BViewData* data = BViewData::Of(view);
	std::lock_guard<std::mutex> guard(data->textRecordLock);
	// Turning recording off keeps the text gathered so far for the next take.
	data->recordText = record;
}

std::vector<kit_drawn_text> kit_view_take_drawn_text(BView* view)
{
	std::vector<kit_drawn_text> taken;
	if (view == NULL)
		return taken;
	BViewData* data = BViewData::Of(view);
	std::lock_guard<std::mutex> guard(data->textRecordLock);
	for (const auto& drawn : data->drawnText)
		taken.push_back(kit_drawn_text{drawn.first, drawn.second});
	data->drawnText.clear();
	return taken;
}

int64 kit_view_string_width_count(const BView* view)
{
	if (view == NULL)
		return 0;
	return BViewData::Of(view)->widthCount.load();
}

status_t kit_font_add_file(const char* path)
{
	return kit::FontCache::Default().AddFile(path);
}

int64 kit_font_rasterised_glyphs()
{
	int64 rasterised;
	size_t bytes;
	kit::FontCache::Default().GetTotals(&rasterised, &bytes);
	return rasterised;
}

size_t kit_font_cached_bytes()
{
	int64 rasterised;
	size_t bytes;
	kit::FontCache::Default().GetTotals(&rasterised, &bytes);
	return bytes;
}
