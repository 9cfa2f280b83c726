// The inherited style values of the elements whose styles are being
// parsed, remembered while they are. litehtml 0.6 finds an inherited
// property by looking it up (a string made and a map searched) in the
// element, then in its parent, and so on to the root, for each of the
// twenty and more inherited properties of every element and text: most of
// the time a page's styles take. Parsing goes down the tree, so the
// elements being parsed are the current one and its ancestors; each has a
// frame here while it is (PageMatched), and a lookup that reaches one stops
// at what it found there before. A frame holds values only once its
// element's own style is whole (its style attribute added, which the
// engine does before it sets up its font), and the ancestors' styles do not
// change while their descendants are parsed, so every value remembered is
// the one the engine's walk would find. Names are matched by their text
// (a pointer is only the hash), as the engine's are. A frame also holds its
// element's own properties in a table of their names' hashes, read in place
// of the engine's map for the seventy lookups of each element's parse.
#ifndef KIT_BROWSER_PAGE_STYLE_MEMO_H
#define KIT_BROWSER_PAGE_STYLE_MEMO_H

#include <litehtml.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include <SupportDefs.h>

#include "browser/PageStyleMap.h"

namespace kit {

class PageStyleMemo {
public:
	// While it lives, the element is being parsed; *index is its frame's.
	class Frame {
	public:
		Frame(PageStyleMemo* memo, const void* element, int32* index) : fMemo(memo), fIndex(index)
		{
			*fIndex = fMemo->Push(element);
		}
		~Frame()
		{
			fMemo->Pop();
			*fIndex = -1;
		}
		Frame(const Frame&) = delete;
		Frame& operator=(const Frame&) = delete;

	private:
		PageStyleMemo* fMemo;
		int32* fIndex;
	};

	// The element's own style is whole: its frame may remember values, and
	// holds its own properties in a table faster to search than the
	// engine's map (whose key is a string made anew for each lookup).
	void Seal(int32 index, const void* element, const litehtml::style& style)
	{
		if (!Holds(index, element))
			return;
		FrameData& frame = fFrames[index];
		frame.sealed = true;
		const litehtml::props_map& properties = page_style_map(style);
		size_t size = 16;
		while (size < properties.size() * 2)
			size *= 2;
		frame.own.assign(size, Own());
		for (const auto& property : properties) {
			size_t hash = page_name_hash(property.first.data(), property.first.size());
			size_t at = hash & (size - 1);
			while (frame.own[at].name != NULL)
				at = (at + 1) & (size - 1);
			frame.own[at] = Own{hash, &property.first, property.second.m_value.c_str()};
		}
	}

	// The element's own value for the name (NULL for none), as the engine's
	// map has it; the frame must be usable.
	const char* OwnValue(int32 index, const char* name) const
	{
		const std::vector<Own>& own = fFrames[index].own;
		size_t length = strlen(name);
		size_t hash = page_name_hash(name, length);
		for (size_t at = hash & (own.size() - 1);; at = (at + 1) & (own.size() - 1)) {
			const Own& entry = own[at];
			if (entry.name == NULL)
				return NULL;
			if (entry.hash == hash && entry.name->size() == length
				&& memcmp(entry.name->data(), name, length) == 0)
				return entry.value;
		}
	}

	// Whether the element's frame remembers values.
	bool Usable(int32 index, const void* element) const
	{
		return Holds(index, element) && fFrames[index].sealed;
	}

	// The value remembered for the name (NULL for none found), if any.
	bool Find(int32 index, const char* name, const char** value) const
	{
		const FrameData& frame = fFrames[index];
		for (size_t at = Slot(name), n = 0; n < kSlots; at = (at + 1) % kSlots, n++) {
			const Entry& entry = frame.entries[at];
			if (entry.stamp != frame.stamp)
				return false;
			if (entry.name == name && strcmp(entry.key, name) == 0) {
				*value = entry.value;
				return true;
			}
		}
		return false;
	}

	// Whether a value is "inherit", compared as the engine compares it (in
	// ASCII case alone, whatever the locale).
	static bool IsInherit(const char* value)
	{
		static const char kInherit[] = "inherit";
		for (size_t i = 0; i < sizeof(kInherit); i++) {
			char c = value[i];
			if (c >= 'A' && c <= 'Z')
				c = (char)(c + ('a' - 'A'));
			if (c != kInherit[i])
				return false;
		}
		return true;
	}

	void Store(int32 index, const char* name, const char* value)
	{
		size_t length = strlen(name);
		if (length >= kKeyLength)
			return;
		FrameData& frame = fFrames[index];
		for (size_t at = Slot(name), n = 0; n < kSlots / 2; at = (at + 1) % kSlots, n++) {
			Entry& entry = frame.entries[at];
			if (entry.stamp == frame.stamp)
				continue;
			entry.stamp = frame.stamp;
			entry.name = name;
			memcpy(entry.key, name, length + 1);
			entry.value = value;
			return;
		}
	}

	int32 Depth() const { return fDepth; }

private:
	static const size_t kSlots = 64; // Slot() gives six bits
	static const size_t kKeyLength = 28;

	struct Entry {
		const char* name = NULL;
		const char* value = NULL;
		uint32 stamp = 0;
		char key[kKeyLength];
	};
	struct Own {
		size_t hash = 0;
		const std::string* name = NULL; // the map's key: NULL for an empty slot
		const char* value = NULL;
	};
	struct FrameData {
		const void* element = NULL;
		uint32 stamp = 0;
		bool sealed = false;
		Entry entries[kSlots];
		std::vector<Own> own; // open addressing, a power of two long
	};

	bool Holds(int32 index, const void* element) const
	{
		return index >= 0 && index < fDepth && fFrames[index].element == element;
	}

	static size_t Slot(const char* name)
	{
		return (size_t)(((uint64)(uintptr_t)name * 0x9e3779b97f4a7c15ull) >> 58);
	}

	int32 Push(const void* element)
	{
		if ((size_t)fDepth == fFrames.size())
			fFrames.emplace_back();
		FrameData& frame = fFrames[fDepth];
		frame.element = element;
		frame.sealed = false;
		// A new stamp forgets what the frame held before; past the last,
		// every entry is forgotten for good.
		if (++fStamp == 0) {
			for (FrameData& each : fFrames) {
				for (Entry& entry : each.entries)
					entry.stamp = 0;
			}
			fStamp = 1;
		}
		frame.stamp = fStamp;
		return fDepth++;
	}

	void Pop()
	{
		fDepth--;
		fFrames[fDepth].element = NULL;
	}

	// Grown as deep as the page, and kept for the next element that deep.
	std::vector<FrameData> fFrames;
	int32 fDepth = 0;
	uint32 fStamp = 0;
};

} // namespace kit

#endif
