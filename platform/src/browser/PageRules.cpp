/*
 * Files each rule of a style sheet under one name its right-most selector demands, so that an
 * element is tested against a few rules instead of the whole sheet. Index builds an
 * open-addressing hash table of names, Candidates gathers the rule numbers an element's tag, id
 * and classes lead to, and Declarations parses a rule's text on first use and keeps it. A rule
 * number is its place in the sheet's selectors. The sheet is held by pointer, so it must stay
 * alive and unchanged until Clear or the next Index.
 */
#include "browser/PageRules.h"

#include <string.h>

#include <algorithm>
#include <atomic>

namespace kit {

namespace {

	// One switch for all PageRules objects, atomic so that threads can read and set it without a
	// lock. Indexing and lookups do not depend on it.
	std::atomic<bool> sEnabled(true);

	inline char lower(char c)
	{
		return c >= 'A' && c <= 'Z' ? (char)(c + ('a' - 'A')) : c;
	}

	// The kind is hashed first, so a tag and a class of the same name start from different hashes.
	// Lowering here must agree with the lowering in Add, or stored names would not be found.
	size_t hash_of(char kind, const char* name, size_t length)
	{
		// FNV-1a over the kind and the lower-case name.
		uint64 hash = 14695981039346656037ull;
		hash = (hash ^ (uint8)kind) * 1099511628211ull;
		for (size_t i = 0; i < length; i++)
			hash = (hash ^ (uint8)lower(name[i])) * 1099511628211ull;
		return (size_t)hash;
	}

	// The key is the kind followed by the name in lower case: "tdiv" matches kind 't' and "DIV".
	// Only name is lowered here, as Add has already lowered the key.
	bool same_name(const std::string& key, char kind, const char* name, size_t length)
	{
		if (key.size() != length + 1 || key[0] != kind)
			return false;
		for (size_t i = 0; i < length; i++) {
			if (key[i + 1] != lower(name[i]))
				return false;
		}
		return true;
	}

	// Whether the declarations name a variable (var(), in any case), which
	// the engine replaces with the value the element it adds them to has.
	bool names_variable(const std::string& text)
	{
		for (size_t at = text.find('('); at != std::string::npos; at = text.find('(', at + 1)) {
			if (at >= 3 && lower(text[at - 3]) == 'v' && lower(text[at - 2]) == 'a'
				&& lower(text[at - 1]) == 'r')
				return true;
		}
		return false;
	}

} // namespace

void PageRules::SetEnabled(bool enabled)
{
	sEnabled = enabled;
}

bool PageRules::Enabled()
{
	return sEnabled;
}

void PageRules::Clear()
{
	fSheet = NULL;
	fBuckets.clear();
	fUsed = 0;
	fEveryElement.clear();
	fDeclarations.clear();
	fParsed.clear();
}

void PageRules::Index(const litehtml::css& sheet)
{
	Clear();
	fSheet = &sheet;
	const litehtml::css_selector::vector& rules = sheet.selectors();
	// The size must be a power of two, since size - 1 serves as the bit mask; Grow keeps it so by
	// doubling.
	fBuckets.resize(64);
	fDeclarations.resize(rules.size());
	// 0 is not looked at yet, 1 is parsed and kept, 2 names a variable and is never kept.
	fParsed.assign(rules.size(), 0);
	for (uint32 i = 0; i < (uint32)rules.size(); i++) {
		const litehtml::css_element_selector& right = rules[i]->m_right;
		const std::string* id = NULL;
		const std::string* className = NULL;
		for (const litehtml::css_attribute_selector& attribute : right.m_attrs) {
			// Only an exact id or class is a name the element must have; other conditions cannot
			// narrow the search by a lookup. A rule is filed once, id before class before tag, so
			// "p#a.b" is found through "a" alone.
			if (attribute.condition != litehtml::select_equal)
				continue;
			if (id == NULL && attribute.attribute == "id")
				id = &attribute.val;
			else if (className == NULL && attribute.attribute == "class"
				&& !attribute.class_val.empty())
				className = &attribute.class_val[0];
		}
		if (id != NULL)
			Add('i', *id, i);
		else if (className != NULL)
			Add('c', *className, i);
		else if (!right.m_tag.empty() && right.m_tag != "*")
			Add('t', right.m_tag, i);
		else
			fEveryElement.push_back(i);
	}
}

void PageRules::Add(char kind, const std::string& name, uint32 rule)
{
	// At most half the buckets are used: 64 hold 32 names, and with those in place the next Add
	// doubles the table. An empty bucket therefore always remains, which is what ends the probing
	// here and in Find.
	if ((fUsed + 1) * 2 > fBuckets.size())
		Grow();
	size_t mask = fBuckets.size() - 1;
	for (size_t at = hash_of(kind, name.data(), name.size()) & mask;; at = (at + 1) & mask) {
		Bucket& bucket = fBuckets[at];
		if (bucket.key.empty()) {
			bucket.key.reserve(name.size() + 1);
			bucket.key += kind;
			for (char c : name)
				bucket.key += lower(c);
			bucket.rules.push_back(rule);
			fUsed++;
			return;
		}
		if (same_name(bucket.key, kind, name.data(), name.size())) {
			bucket.rules.push_back(rule);
			return;
		}
	}
}

void PageRules::Grow()
{
	std::vector<Bucket> old;
	old.swap(fBuckets);
	fBuckets.resize(old.size() * 2);
	size_t mask = fBuckets.size() - 1;
	for (Bucket& bucket : old) {
		if (bucket.key.empty())
			continue;
		// The mask has changed, so each name needs a new place. Names are already distinct, so the
		// first empty bucket will do without comparing.
		size_t at = hash_of(bucket.key[0], bucket.key.data() + 1, bucket.key.size() - 1) & mask;
		while (!fBuckets[at].key.empty())
			at = (at + 1) & mask;
		fBuckets[at] = std::move(bucket);
	}
}

const PageRules::Bucket* PageRules::Find(char kind, const char* name, size_t length) const
{
	// After Clear there are no buckets at all, and the mask below would be meaningless.
	if (fUsed == 0)
		return NULL;
	size_t mask = fBuckets.size() - 1;
	for (size_t at = hash_of(kind, name, length) & mask;; at = (at + 1) & mask) {
		const Bucket& bucket = fBuckets[at];
		if (bucket.key.empty())
			return NULL;
		if (same_name(bucket.key, kind, name, length))
			return &bucket;
	}
}

void PageRules::Candidates(const std::string& tag, const char* id,
	const litehtml::string_vector& classes, std::vector<uint32>* rules) const
{
	rules->assign(fEveryElement.begin(), fEveryElement.end());
	size_t lists = 0;
	auto add = [&](const Bucket* bucket) {
		if (bucket == NULL)
			return;
		rules->insert(rules->end(), bucket->rules.begin(), bucket->rules.end());
		lists++;
	};
	add(Find('t', tag.data(), tag.size()));
	if (id != NULL)
		add(Find('i', id, strlen(id)));
	for (const std::string& name : classes)
		add(Find('c', name.data(), name.size()));
	// Each list is already ascending, because Index adds rules in order; only joined lists need
	// sorting. Rule 1 for every element and 0, 4 for the tag arrive as 1, 0, 4 and leave as 0, 1,
	// 4.
	if (lists == 0 || (lists == 1 && fEveryElement.empty()))
		return;
	// A class given twice (or in two cases) finds its bucket twice.
	std::sort(rules->begin(), rules->end());
	rules->erase(std::unique(rules->begin(), rules->end()), rules->end());
}

// NULL means no parsed form is kept: no sheet, a number out of range, or a rule naming a variable.
// Otherwise the style stays owned here until Clear, and the element matters only to the first
// call, whose result later elements share.
const litehtml::style* PageRules::Declarations(uint32 rule, const litehtml::element* element)
{
	if (fSheet == NULL || rule >= fParsed.size())
		return NULL;
	if (fParsed[rule] == 0) {
		const litehtml::css_selector& selector = *fSheet->selectors()[rule];
		if (names_variable(selector.m_style)) {
			fParsed[rule] = 2;
		} else {
			// As the engine's element adds a rule's text, with its base URL.
			std::unique_ptr<litehtml::style> parsed(new litehtml::style);
			parsed->add(selector.m_style.c_str(), selector.m_baseurl.c_str(), element);
			fDeclarations[rule] = std::move(parsed);
			fParsed[rule] = 1;
		}
	}
	return fParsed[rule] == 1 ? fDeclarations[rule].get() : NULL;
}

} // namespace kit
