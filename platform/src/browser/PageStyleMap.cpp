/*
 * Reaches the property map inside an engine style through a member pointer, then either hands out
 * that map by reference or merges another style's properties into it.
 */
#include "browser/PageStyleMap.h"

namespace kit {

namespace {

	// An explicit instantiation may name a private member: this one hands
	// the map's member pointer to style_map().
	struct StyleMap {
		typedef litehtml::props_map litehtml::style::*type;
		friend type style_map(StyleMap);
	};
	template <class Tag, typename Tag::type Member> struct Reach {
		// Only argument-dependent lookup finds this friend, so callers must pass a StyleMap.
		friend typename Tag::type style_map(Tag) { return Member; }
	};
	template struct Reach<StyleMap, &litehtml::style::m_properties>;

} // namespace

const litehtml::props_map& page_style_map(const litehtml::style& style)
{
	return style.*style_map(StyleMap());
}

void page_style_combine(litehtml::style* to, const litehtml::style& from)
{
	litehtml::props_map& into = to->*style_map(StyleMap());
	for (const auto& property : from.*style_map(StyleMap())) {
		auto at = into.lower_bound(property.first);
		if (at != into.end() && at->first == property.first) {
			// At equal importance the incoming value wins; a plain blue leaves red !important
			// alone.
			if (!at->second.m_important || property.second.m_important) {
				at->second.m_value = property.second.m_value;
				at->second.m_important = property.second.m_important;
			}
		} else {
			// The lower bound doubles as the insertion hint, sparing a second search.
			into.emplace_hint(at, property.first, property.second);
		}
	}
}

} // namespace kit
