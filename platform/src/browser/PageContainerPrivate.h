// Small helpers the container's files share (drawing, text, pictures);
// private to the browser stand-in.
#ifndef KIT_BROWSER_PAGE_CONTAINER_PRIVATE_H
#define KIT_BROWSER_PAGE_CONTAINER_PRIVATE_H

#include <litehtml.h>

#include <algorithm>

#include <GraphicsDefs.h>

namespace kit {
namespace page_private {

	inline rgb_color to_rgb(const litehtml::web_color& color)
	{
		return make_color(color.red, color.green, color.blue, color.alpha);
	}

	// Narrows box to its overlap with another; false when they do not meet.
	inline bool intersect(litehtml::position* box, const litehtml::position& with)
	{
		int left = std::max(box->x, with.x);
		int top = std::max(box->y, with.y);
		int right = std::min(box->right(), with.right());
		int bottom = std::min(box->bottom(), with.bottom());
		if (right <= left || bottom <= top)
			return false;
		*box = litehtml::position(left, top, right - left, bottom - top);
		return true;
	}

} // namespace page_private
} // namespace kit

#endif
