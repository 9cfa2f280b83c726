// Byte order of integers: the host's order against the fixed little- and
// big-endian orders of file formats. Each conversion is its own inverse.
#ifndef _BYTE_ORDER_H
#define _BYTE_ORDER_H

#include <SupportDefs.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define B_HOST_IS_LENDIAN 0
#define B_HOST_IS_BENDIAN 1
#else
// This branch is also taken when the compiler does not define __BYTE_ORDER__ at all, so an unknown
// host counts as little-endian.
#define B_HOST_IS_LENDIAN 1
#define B_HOST_IS_BENDIAN 0
#endif

static inline uint16 __swap_int16(uint16 value)
{
	// The shift works on a promoted int, so the old high byte survives above bit 15 until the cast
	// drops it: 0x1234 gives 0x12 | 0x123400, cut to 0x3412.
	return (uint16)((value >> 8) | (value << 8));
}

static inline uint32 __swap_int32(uint32 value)
{
	// The halves trade places and each is swapped within itself: 0x12345678 becomes 0x7856 on top
	// and 0x3412 below, 0x78563412. The widening cast must come before the shift.
	return ((uint32)__swap_int16((uint16)value) << 16) | __swap_int16((uint16)(value >> 16));
}

static inline uint64 __swap_int64(uint64 value)
{
	// Without the cast to uint64, shifting a 32-bit value by 32 would be undefined.
	return ((uint64)__swap_int32((uint32)value) << 32) | __swap_int32((uint32)(value >> 32));
}

#define B_SWAP_INT16(value) __swap_int16(value)
#define B_SWAP_INT32(value) __swap_int32(value)
#define B_SWAP_INT64(value) __swap_int64(value)

#if B_HOST_IS_LENDIAN
// The cast cuts the argument to the width and unsigned type that the swapping macros also return.
#define B_HOST_TO_LENDIAN_INT16(value) ((uint16)(value))
#define B_HOST_TO_LENDIAN_INT32(value) ((uint32)(value))
#define B_HOST_TO_LENDIAN_INT64(value) ((uint64)(value))
#define B_HOST_TO_BENDIAN_INT16(value) __swap_int16(value)
#define B_HOST_TO_BENDIAN_INT32(value) __swap_int32(value)
#define B_HOST_TO_BENDIAN_INT64(value) __swap_int64(value)
#else
#define B_HOST_TO_LENDIAN_INT16(value) __swap_int16(value)
#define B_HOST_TO_LENDIAN_INT32(value) __swap_int32(value)
#define B_HOST_TO_LENDIAN_INT64(value) __swap_int64(value)
#define B_HOST_TO_BENDIAN_INT16(value) ((uint16)(value))
#define B_HOST_TO_BENDIAN_INT32(value) ((uint32)(value))
#define B_HOST_TO_BENDIAN_INT64(value) ((uint64)(value))
#endif

#define B_LENDIAN_TO_HOST_INT16(value) B_HOST_TO_LENDIAN_INT16(value)
#define B_LENDIAN_TO_HOST_INT32(value) B_HOST_TO_LENDIAN_INT32(value)
#define B_LENDIAN_TO_HOST_INT64(value) B_HOST_TO_LENDIAN_INT64(value)
#define B_BENDIAN_TO_HOST_INT16(value) B_HOST_TO_BENDIAN_INT16(value)
#define B_BENDIAN_TO_HOST_INT32(value) B_HOST_TO_BENDIAN_INT32(value)
#define B_BENDIAN_TO_HOST_INT64(value) B_HOST_TO_BENDIAN_INT64(value)

#endif
