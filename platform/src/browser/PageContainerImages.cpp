// The container's pictures: the page's own data: images decoded within the
// page's pixel budget, drawn or tiled, and placeholders for every other one.
#include "browser/PageContainer.h"

#include <string.h>
#include <strings.h>

#include <vector>

#include <View.h>

#include "browser/PageContainerPrivate.h"
#include "interface/ViewPixels.h"

namespace kit {

using namespace page_private;

namespace {

	const int64 kMaxTiles = 4096;

} // namespace

void PageContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool)
{
	if (src == NULL || fImages.count(src) != 0)
		return;
	Image& image = fImages[src];
	if (strncasecmp(src, "data:", 5) != 0) {
		image.status = B_NOT_ALLOWED; // nothing is fetched or opened
		return;
	}
	// Broken pictures are charged what they took too, so a page of them
	// cannot cost more than one of whole pictures.
	image.status = image.pixels.SetToDataURL(src, kMaxPagePixels - fDecodedPixels);
	fDecodedPixels += image.pixels.Cost();
}

const PageContainer::Image* PageContainer::FindImage(const std::string& src) const
{
	auto found = fImages.find(src);
	return found != fImages.end() ? &found->second : NULL;
}

void PageContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*,
	litehtml::size& sz)
{
	sz.width = sz.height = 0;
	if (src == NULL)
		return;
	const Image* image = FindImage(src);
	if (image != NULL && image->status == B_OK) {
		sz.width = image->pixels.Width();
		sz.height = image->pixels.Height();
		return;
	}
	// Any other is sized by its element (PageElements): its alternative
	// text or the size the page gives.
}

int32 PageContainer::RemotePictureCount() const
{
	int32 count = 0;
	for (const auto& image : fImages) {
		const char* src = image.first.c_str();
		while (*src == ' ' || *src == '\t' || *src == '\n')
			src++;
		if (strncasecmp(src, "http:", 5) == 0 || strncasecmp(src, "https:", 6) == 0
			|| strncasecmp(src, "ftp:", 4) == 0 || strncmp(src, "//", 2) == 0)
			count++;
	}
	return count;
}

bool PageContainer::ImageShown(const std::string& src) const
{
	const Image* image = FindImage(src);
	return image != NULL && image->status == B_OK;
}

void PageContainer::DrawImage(const Image& image, const litehtml::background_paint& bg)
{
	int width = bg.image_size.width > 0 ? bg.image_size.width : image.pixels.Width();
	int height = bg.image_size.height > 0 ? bg.image_size.height : image.pixels.Height();
	if (width <= 0 || height <= 0)
		return;
	litehtml::position area = bg.clip_box;
	if (!Clip(&area))
		return;
	bool repeatX = bg.repeat == litehtml::background_repeat_repeat
		|| bg.repeat == litehtml::background_repeat_repeat_x;
	bool repeatY = bg.repeat == litehtml::background_repeat_repeat
		|| bg.repeat == litehtml::background_repeat_repeat_y;
	int startX = bg.position_x, startY = bg.position_y;
	if (repeatX)
		startX -= ((startX - area.x) / width + 1) * width;
	if (repeatY)
		startY -= ((startY - area.y) / height + 1) * height;
	// A tiny picture tiled over a large area is drawn in its colour: a tile
	// per pixel would cost a drawing call per pixel.
	int64 tiles = (repeatX ? (int64)area.width / width + 2 : 1)
		* (repeatY ? (int64)area.height / height + 2 : 1);
	if (tiles > kMaxTiles) {
		const uint8* pixel = image.pixels.Pixels()
			+ ((size_t)(image.pixels.Height() / 2) * image.pixels.Width()
				  + image.pixels.Width() / 2)
				* 4;
		Fill(area, litehtml::web_color(pixel[0], pixel[1], pixel[2], pixel[3]));
		return;
	}
	// A tile cut by the clip, or with rounded corners to mask, is drawn as
	// its visible part; a whole one straight from the picture's pixels.
	bool masked = any_radius(bg.border_radius) || RoundedClip() != NULL;
	// Only the tiles that meet the visible area are drawn.
	for (int y = startY; y < area.bottom(); y += height) {
		if (y + height > area.y) {
			for (int x = startX; x < area.right(); x += width) {
				if (x + width > area.x) {
					litehtml::position tile(x, y, width, height);
					litehtml::position visible = tile;
					if (intersect(&visible, area)) {
						bool whole = visible.width == tile.width && visible.height == tile.height;
						if (masked || !whole)
							DrawImagePart(image, tile, area, bg);
						else
							view_draw_pixels(fView,
								BRect(fOrigin.x + x, fOrigin.y + y, fOrigin.x + x + width - 1,
									fOrigin.y + y + height - 1),
								image.pixels.Pixels(), image.pixels.Width(), image.pixels.Height());
					}
				}
				if (!repeatX)
					break;
			}
		}
		if (!repeatY)
			break;
	}
}

void PageContainer::DrawImagePart(const Image& image, const litehtml::position& tile,
	const litehtml::position& area, const litehtml::background_paint& bg)
{
	litehtml::position visible = tile;
	if (!intersect(&visible, area))
		return;
	RoundedBox shape(bg.border_box, bg.border_radius);
	const ClipBox* clipBox = RoundedClip();
	RoundedBox clip = clipBox != NULL ? RoundedBox(clipBox->rounded, clipBox->radius)
									  : RoundedBox(visible, litehtml::border_radiuses());
	// The visible part at the size it is drawn (nearest source pixel), the
	// corners' pixels faded by how much of them is inside.
	std::vector<uint8> pixels((size_t)visible.width * visible.height * 4);
	const uint8* source = image.pixels.Pixels();
	int sourceWidth = image.pixels.Width(), sourceHeight = image.pixels.Height();
	for (int y = 0; y < visible.height; y++) {
		int pageY = visible.y + y;
		int sy = (int)((int64)(pageY - tile.y) * sourceHeight / tile.height);
		int shapeLeft, shapeRight, clipLeft, clipRight;
		shape.Insets(pageY, &shapeLeft, &shapeRight);
		clip.Insets(pageY, &clipLeft, &clipRight);
		int safeLeft = std::max((int)shape.left + shapeLeft, (int)clip.left + clipLeft);
		int safeRight = std::min((int)shape.right - shapeRight, (int)clip.right - clipRight);
		for (int x = 0; x < visible.width; x++) {
			int pageX = visible.x + x;
			int sx = (int)((int64)(pageX - tile.x) * sourceWidth / tile.width);
			const uint8* from = source + ((size_t)sy * sourceWidth + sx) * 4;
			uint8* to = &pixels[((size_t)y * visible.width + x) * 4];
			float coverage = 1;
			if (pageX < safeLeft || pageX >= safeRight)
				coverage = shape.Coverage(pageX, pageY) * clip.Coverage(pageX, pageY);
			to[0] = from[0];
			to[1] = from[1];
			to[2] = from[2];
			to[3] = (uint8)(from[3] * coverage + 0.5f);
		}
	}
	view_draw_pixels(fView,
		BRect(fOrigin.x + visible.x, fOrigin.y + visible.y, fOrigin.x + visible.right() - 1,
			fOrigin.y + visible.bottom() - 1),
		pixels.data(), visible.width, visible.height);
}

void PageContainer::DrawPlaceholder(const std::string& src, const litehtml::position& box)
{
	litehtml::web_color frame(0xa0, 0xa0, 0xa0), fill(0xf2, 0xf2, 0xf2);
	Fill(box, fill);
	Fill(litehtml::position(box.x, box.y, box.width, 1), frame);
	Fill(litehtml::position(box.x, box.bottom() - 1, box.width, 1), frame);
	Fill(litehtml::position(box.x, box.y, 1, box.height), frame);
	Fill(litehtml::position(box.right() - 1, box.y, 1, box.height), frame);
	auto alt = fAltTexts.find(src);
	if (alt == fAltTexts.end() || alt->second.text.empty())
		return;
	litehtml::position inside = box;
	if (!Clip(&inside))
		return;
	font_height height;
	be_plain_font->GetHeight(&height);
	if (box.height < height.ascent + height.descent)
		return;
	// As much of the text as fits in the box: whole characters, the rest cut.
	std::string text = alt->second.text.substr(0, 256);
	while (!text.empty() && be_plain_font->StringWidth(text.c_str()) > box.width - 10) {
		size_t last = text.size() - 1;
		while (last > 0 && ((unsigned char)text[last] & 0xc0) == 0x80)
			last--;
		text.resize(last);
	}
	if (text.empty())
		return;
	fView->SetFont(be_plain_font);
	fView->SetHighColor(make_color(0x50, 0x50, 0x50));
	fView->SetDrawingMode(B_OP_OVER);
	fView->DrawString(text.c_str(),
		BPoint(fOrigin.x + box.x + 5, fOrigin.y + box.y + 4 + height.ascent));
}

} // namespace kit
