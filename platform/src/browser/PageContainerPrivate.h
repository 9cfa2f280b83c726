// Small helpers the container's files share (drawing, text, pictures);
// private to the browser stand-in.
#ifndef KIT_BROWSER_PAGE_CONTAINER_PRIVATE_H
#define KIT_BROWSER_PAGE_CONTAINER_PRIVATE_H

#include <litehtml.h>

#include <math.h>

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

	inline bool any_radius(const litehtml::border_radiuses& r)
	{
		return r.top_left_x > 0 || r.top_left_y > 0 || r.top_right_x > 0 || r.top_right_y > 0
			|| r.bottom_right_x > 0 || r.bottom_right_y > 0 || r.bottom_left_x > 0
			|| r.bottom_left_y > 0;
	}

	// A box with elliptic corners (0 top left, then clockwise), their radii
	// scaled down together where two would overlap, as browsers do.
	struct RoundedBox {
		float left, top, right, bottom;
		float rx[4], ry[4];

		RoundedBox(const litehtml::position& box, const litehtml::border_radiuses& r)
			: left(box.x), top(box.y), right(box.right()), bottom(box.bottom())
		{
			const int x[4] = {r.top_left_x, r.top_right_x, r.bottom_right_x, r.bottom_left_x};
			const int y[4] = {r.top_left_y, r.top_right_y, r.bottom_right_y, r.bottom_left_y};
			for (int i = 0; i < 4; i++) {
				rx[i] = x[i] > 0 && y[i] > 0 ? x[i] : 0;
				ry[i] = x[i] > 0 && y[i] > 0 ? y[i] : 0;
			}
			float width = right - left, height = bottom - top, scale = 1;
			const float sums[4][2] = {{rx[0] + rx[1], width}, {rx[3] + rx[2], width},
				{ry[0] + ry[3], height}, {ry[1] + ry[2], height}};
			for (const auto& sum : sums) {
				if (sum[0] > sum[1] && sum[0] > 0)
					scale = std::min(scale, std::max(sum[1], 0.0f) / sum[0]);
			}
			for (int i = 0; i < 4; i++) {
				rx[i] *= scale;
				ry[i] *= scale;
			}
		}

		bool Rounded() const { return rx[0] > 0 || rx[1] > 0 || rx[2] > 0 || rx[3] > 0; }

		// The whole pixels at the left and right of row y that a corner cuts.
		void Insets(int y, int* leftInset, int* rightInset) const
		{
			*leftInset = std::max(y < top + ry[0] ? (int)ceilf(rx[0]) : 0,
				y + 1 > bottom - ry[3] ? (int)ceilf(rx[3]) : 0);
			*rightInset = std::max(y < top + ry[1] ? (int)ceilf(rx[1]) : 0,
				y + 1 > bottom - ry[2] ? (int)ceilf(rx[2]) : 0);
		}

		bool Inside(float x, float y) const
		{
			if (x < left || x >= right || y < top || y >= bottom)
				return false;
			const float cx[4] = {left + rx[0], right - rx[1], right - rx[2], left + rx[3]};
			const float cy[4] = {top + ry[0], top + ry[1], bottom - ry[2], bottom - ry[3]};
			for (int i = 0; i < 4; i++) {
				if (rx[i] <= 0)
					continue;
				bool beyondX = i == 0 || i == 3 ? x < cx[i] : x > cx[i];
				bool beyondY = i < 2 ? y < cy[i] : y > cy[i];
				if (beyondX && beyondY) {
					float dx = (x - cx[i]) / rx[i], dy = (y - cy[i]) / ry[i];
					return dx * dx + dy * dy <= 1;
				}
			}
			return true;
		}

		// How much of pixel (x, y) is inside, from 4 x 4 samples.
		float Coverage(int x, int y) const
		{
			int inside = 0;
			for (int sy = 0; sy < 4; sy++) {
				for (int sx = 0; sx < 4; sx++) {
					if (Inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4))
						inside++;
				}
			}
			return inside / 16.0f;
		}
	};

} // namespace page_private
} // namespace kit

#endif
