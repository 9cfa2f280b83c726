// A style sheet's rules sorted by what their rightmost compound names, so
// that applying the sheet tries on an element only the rules it can match.
// litehtml 0.6 tries every rule of a sheet on every element, and parses a
// matching rule's declarations again for each element it matches: on a
// page of tables nearly all of the default sheet's hundred and more rules
// are tried on each cell, and "td { display: table-cell; ... }" is parsed
// once a cell. The index (built by PageMatched as the root applies a sheet,
// dropped when it is done) keeps a rule under the id, else the first class,
// else the tag of its rightmost compound, each in ASCII lower case (the
// engine compares tags exactly and ids and classes in ASCII case alone, so
// an element that does not share the key can never match), or among the
// rules tried on every element. Candidates come back in the sheet's order,
// so styles are added in the engine's order and its specificity holds.
#ifndef KIT_BROWSER_PAGE_RULES_H
#define KIT_BROWSER_PAGE_RULES_H

#include <litehtml.h>

#include <stddef.h>

#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

namespace kit {

class PageRules {
public:
	PageRules() = default;
	PageRules(const PageRules&) = delete;
	PageRules& operator=(const PageRules&) = delete;

	// Sorts the sheet's rules; the sheet must outlive Clear().
	void Index(const litehtml::css& sheet);
	void Clear();
	const litehtml::css* Sheet() const { return fSheet; }

	// The positions in the sheet of the rules an element of this tag, id
	// (NULL for none) and classes can match, ascending.
	void Candidates(const std::string& tag, const char* id, const litehtml::string_vector& classes,
		std::vector<uint32>* rules) const;

	// The rule's declarations, parsed once for every element it matches;
	// NULL where they name a variable, whose value is the element's.
	const litehtml::style* Declarations(uint32 rule, const litehtml::element* element);

	// Whether pages index their rules and remember inherited values
	// (PageStyleMemo) at all, on by default: off, every sheet is applied and
	// every value looked up as the engine does it, for comparing the two.
	static void SetEnabled(bool enabled);
	static bool Enabled();

private:
	struct Bucket {
		std::string key; // the kind ('t', 'c' or 'i') and the lower-case name
		std::vector<uint32> rules;
	};

	void Add(char kind, const std::string& name, uint32 rule);
	const Bucket* Find(char kind, const char* name, size_t length) const;
	void Grow();

	const litehtml::css* fSheet = NULL;
	std::vector<Bucket> fBuckets; // open addressing, a power of two long
	size_t fUsed = 0;
	std::vector<uint32> fEveryElement;
	std::vector<std::unique_ptr<litehtml::style>> fDeclarations;
	std::vector<uint8> fParsed; // 0 not yet, 1 parsed, 2 parsed per element
};

} // namespace kit

#endif
