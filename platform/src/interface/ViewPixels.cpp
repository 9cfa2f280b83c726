/*
 * Walks the visible rectangles of the scaled target, picks a source pixel for each window pixel in
 * integer arithmetic and blends it straight into the window's frame buffer.
 */
#include "interface/ViewPixels.h"

#include "interface/InterfacePrivate.h"

namespace kit {

void view_draw_pixels(BView* view, BRect destination, const uint8* rgba, int32 width, int32 height)
{
	if (view == NULL || rgba == NULL || width <= 0 || height <= 0 || !destination.IsValid())
		return;
	BViewData* data = BViewData::Of(view);
	WindowLocker locker(data->window);
	if (data->window == NULL)
		return;
	Region clip = data->ClipRegion();
	if (data->drawing)
		clip.IntersectWith(data->drawClip);
	IntRect target = data->ToWindowPixels(destination);
	if (!target.IsValid())
		return;
	clip.IntersectWith(target);
	FrameBuffer& buffer = BWindowData::Of(data->window)->buffer;
	// Edges are inclusive, hence the + 1. Sizes come from the whole target, not the clip, so a
	// partial redraw picks the same source pixels as a full one.
	int64 targetWidth = (int64)target.right - target.left + 1;
	int64 targetHeight = (int64)target.bottom - target.top + 1;
	for (const IntRect& rect : clip.Rects()) {
		for (int32 y = rect.top; y <= rect.bottom; y++) {
			// Division rounds down, keeping sy below height: 2 source rows over 4 target rows give
			// 0, 0, 1, 1.
			int64 sy = ((int64)(y - target.top) * height) / targetHeight;
			const uint8* row = rgba + (size_t)sy * width * 4;
			uint8* out = buffer.PixelAt(rect.left, y);
			for (int32 x = rect.left; x <= rect.right; x++, out += 4) {
				int64 sx = ((int64)(x - target.left) * width) / targetWidth;
				const uint8* in = row + sx * 4;
				uint32 alpha = in[3];
				if (alpha == 0)
					continue;
				// Adding 127 rounds to the nearest value: 255 at alpha 128 over 0 gives 32767 /
				// 255 = 128.
				for (int c = 0; c < 3; c++)
					out[c] = (uint8)((in[c] * alpha + out[c] * (255 - alpha) + 127) / 255);
				out[3] = 255;
			}
		}
	}
}

} // namespace kit
