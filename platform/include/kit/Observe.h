// The kit's observation interface: what tests and tools need to observe and
// drive of loopers, windows and views without reaching into anyone's private
// members.
// Nothing here exists on the platform itself.
#ifndef _KIT_OBSERVE_H
#define _KIT_OBSERVE_H

#include <string>
#include <vector>

#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>

class BHandler;
class BLooper;
class BMessage;
class BView;
class BWindow;

// Queues a copy of the message to the handler (NULL: the looper itself) in
// the looper's thread and waits until it has been handled, including the
// looper's after-dispatch pass, or thrown away because the looper quit.
// B_OK when it was handled, B_CANCELED when the looper quit first,
// B_TIMED_OUT, B_WOULD_BLOCK when called from the looper's thread or by a
// thread that holds the looper's lock (the loop could never take it),
// B_MISMATCHED_VALUES for a handler of another looper, B_NO_INIT when the
// looper's loop is not running.
status_t kit_looper_post_and_wait(BLooper* looper, const BMessage* message,
	BHandler* handler = NULL, bigtime_t timeout = B_INFINITE_TIMEOUT);
// Waits until at least count messages wait in the looper's queue, not yet
// taken by its loop: B_OK, or B_TIMED_OUT.
status_t kit_looper_wait_queued(BLooper* looper, int32 count, bigtime_t timeout);

// Runs one pulse in the window's thread, as the pulse timer does, and waits
// until it and every message it queued have been handled.
status_t kit_window_pulse(BWindow* window);
// Waits until every message queued to the window so far has been handled.
status_t kit_window_sync(BWindow* window);
// Number of pulses delivered to the view since it was created.
int32 kit_view_pulse_count(const BView* view);

// The rectangles given to Invalidate() on the view since the last call,
// in the view's coordinates; the record is then cleared. At most the latest
// 4096 are kept.
std::vector<BRect> kit_view_take_invalidations(BView* view);

// Text drawn by the view: once recording is on, every DrawString call's
// bytes (up to its length) and its start point, in the view's coordinates;
// taking them clears the record. At most the latest 4096 are kept.
struct kit_drawn_text {
	std::string text;
	BPoint where;
};
void kit_view_record_text(BView* view, bool record);
std::vector<kit_drawn_text> kit_view_take_drawn_text(BView* view);
// Number of StringWidth calls on the view since it was created.
int64 kit_view_string_width_count(const BView* view);

// Adds the faces of a font file (any format FreeType reads) to the fonts
// of the process, before those fontconfig finds: tests draw with a face of
// their own that no machine's font configuration changes.
status_t kit_font_add_file(const char* path);
// Glyph bitmaps the process's faces have made so far, and the bytes of them
// the caches hold now.
int64 kit_font_rasterised_glyphs();
size_t kit_font_cached_bytes();

// The window's RGBA32 frame buffer: one uint32 per pixel, row by row, bytes
// in memory order red, green, blue, alpha. Call with the window locked or
// after kit_window_sync. Width and height are the window's bounds + 1.
const uint8* kit_window_frame_buffer(BWindow* window, int32* width, int32* height,
	int32* bytesPerRow);
rgb_color kit_window_pixel(BWindow* window, int32 x, int32 y);
// Writes the frame buffer as a PNG file (libpng).
status_t kit_window_write_png(BWindow* window, const char* path);

// The window on the screen. A shown window gets one where the desktop has a
// display (DISPLAY or WAYLAND_DISPLAY names one that can be opened);
// otherwise, and for a window kept in memory, it lives in memory only.
// Keeps the window off the screen; call before its first Show().
// B_NOT_ALLOWED once it was shown.
status_t kit_window_keep_in_memory(BWindow* window);
// The program will show a window on the screen soon: an X display is opened
// in the background meanwhile (its libraries loaded, its connection made),
// so that the first window shown need not wait for it. (SDL's road opens
// with the first window: its opening waits on the libraries the program
// loads meanwhile and hides nothing.)
void kit_screen_prepare();
// Whether the window has a window on the screen.
bool kit_window_on_screen(BWindow* window);
// Runs the window's pending updates, sends what changed (the whole frame
// with wholeFrame) to the screen and waits until the screen shows it.
// B_NO_INIT for a window that is not on the screen.
status_t kit_window_flush_screen(BWindow* window, bool wholeFrame = false);
// Pixels the window has sent to the screen since it was shown.
int64 kit_window_screen_pixels(BWindow* window);

// Drops a copy of the message on the view at the point (view coordinates),
// as a user does with the mouse: it is delivered in the view's window's
// thread, marked as dropped, to the view.
status_t kit_view_drop_message(BView* view, const BMessage* message, BPoint where);

#endif
