/*
 * Clamps a point to a rectangle's edges and prints it.
 */
#include <Point.h>

#include <stdio.h>

#include <Rect.h>

const BPoint B_ORIGIN(0, 0);

void BPoint::ConstrainTo(BRect rect)
{
	if (x > rect.right)
		x = rect.right;
	// Tested after right, so left wins when right < left.
	if (x < rect.left)
		x = rect.left;
	if (y > rect.bottom)
		y = rect.bottom;
	if (y < rect.top)
		y = rect.top;
}

void BPoint::PrintToStream() const
{
	printf("BPoint(x:%.1f, y:%.1f)\n", x, y);
}
