// What litehtml 0.6 keeps of a style in a private map it has no accessor
// for: read in place (PageStyleMemo), and added to another style as the
// engine's own combine() does, without its checks of what was checked
// when the properties were parsed.
#ifndef KIT_BROWSER_PAGE_STYLE_MAP_H
#define KIT_BROWSER_PAGE_STYLE_MAP_H

#include <litehtml.h>

#include <stddef.h>
#include <stdint.h>

#include <SupportDefs.h>

namespace kit {

// The style's properties by name.
const litehtml::props_map& page_style_map(const litehtml::style& style);

// style::combine(from): each property of `from` (every one of which the
// engine's parse found valid) set in `to`, unless `to` holds it !important
// and `from` does not.
void page_style_combine(litehtml::style* to, const litehtml::style& from);

// A property name's hash from its length and four of its bytes: cheap,
// and names that share it are told apart by their whole text.
inline size_t page_name_hash(const char* name, size_t length)
{
	if (length == 0)
		return 0;
	uint64 mix = ((uint64)length << 32) | ((uint64)(uint8)name[0] << 24)
		| ((uint64)(uint8)name[length - 1] << 16) | ((uint64)(uint8)name[length / 2] << 8)
		| (uint8)name[length / 3];
	return (size_t)((mix * 0x9e3779b97f4a7c15ull) >> 32);
}

} // namespace kit

#endif
