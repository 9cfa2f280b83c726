// How much selector matching a page may take. litehtml 0.6 matches a
// descendant or sibling combinator by trying every ancestor or sibling in
// turn, and again for each combinator to its left, so a rule that fails,
// such as ".nomatch div div div span" on spans inside a hundred nested divs,
// costs a power of the depth on each element it is tried on: seconds a
// page. Every element the engine makes for a page is a PageMatched one
// (PageElements), which counts the steps of matching (a compound selector
// tried on an ancestor or sibling of the element a rule is tried on)
// against the page's budget; once it is
// spent, every further match fails, the page is drawn with the styles
// decided until then, and its styles no longer change as the mouse moves.
// Real mail takes far less than the budget (see kMaxSteps).
#ifndef KIT_BROWSER_PAGE_MATCHING_H
#define KIT_BROWSER_PAGE_MATCHING_H

#include <litehtml.h>

#include <memory>
#include <utility>

#include <SupportDefs.h>

namespace kit {

class PageMatching {
public:
	// Steps of combinators a page's styles may take to match. The
	// templates of scripts/compare-pages take at most 0.21 million (Foundation's sidebar); this is
	// about ten times that, a second of matching at most.
	static constexpr uint64 kMaxSteps = 2000000;

	explicit PageMatching(uint64 maxSteps = kMaxSteps) : fMax(maxSteps) {}

	// Another document begins: its budget is whole.
	void Start()
	{
		fSteps = 0;
		fDepth = 0;
		fSpent = false;
	}
	// The mouse moved: matching again for it has a budget of its own.
	void NewEvent() { fSteps = 0; }

	// A compound selector is tried on an element. Only those tried on an
	// ancestor or a sibling, for a combinator, are steps: trying each rule
	// on each element once is bounded by the page's rules and elements
	// (PageBudget). False once the budget is spent.
	bool Step()
	{
		if (fDepth <= 1)
			return !fSpent;
		if (fSteps >= fMax) {
			fSpent = true;
			return false;
		}
		fSteps++;
		return true;
	}
	bool Spent() const { return fSpent; }
	uint64 Steps() const { return fSteps; }

	// How deep in a selector's combinators matching is.
	class Nested {
	public:
		explicit Nested(PageMatching* matching) : fMatching(matching) { fMatching->fDepth++; }
		~Nested() { fMatching->fDepth--; }
		Nested(const Nested&) = delete;
		Nested& operator=(const Nested&) = delete;

	private:
		PageMatching* fMatching;
	};

private:
	uint64 fMax;
	uint64 fSteps = 0;
	int32 fDepth = 0;
	bool fSpent = false;
};

// The engine's element of class Base, its matching counted.
template <class Base> class PageMatched : public Base {
public:
	template <class... Arguments>
	explicit PageMatched(PageMatching* matching, Arguments&&... arguments)
		: Base(std::forward<Arguments>(arguments)...), fMatching(matching)
	{
	}

	int select(const litehtml::css_selector& selector, bool applyPseudo) override
	{
		if (fMatching->Spent())
			return litehtml::select_no_match;
		PageMatching::Nested nested(fMatching);
		return Base::select(selector, applyPseudo);
	}

	int select(const litehtml::css_element_selector& selector, bool applyPseudo) override
	{
		if (!fMatching->Step())
			return litehtml::select_no_match;
		return Base::select(selector, applyPseudo);
	}

	litehtml::element::ptr find_ancestor(const litehtml::css_selector& selector, bool applyPseudo,
		bool* isPseudo) override
	{
		if (fMatching->Spent())
			return NULL;
		return Base::find_ancestor(selector, applyPseudo, isPseudo);
	}

	litehtml::element::ptr find_sibling(const litehtml::element::ptr& element,
		const litehtml::css_selector& selector, bool applyPseudo, bool* isPseudo) override
	{
		if (fMatching->Spent())
			return NULL;
		return Base::find_sibling(element, selector, applyPseudo, isPseudo);
	}

	litehtml::element::ptr find_adjacent_sibling(const litehtml::element::ptr& element,
		const litehtml::css_selector& selector, bool applyPseudo, bool* isPseudo) override
	{
		if (fMatching->Spent())
			return NULL;
		return Base::find_adjacent_sibling(element, selector, applyPseudo, isPseudo);
	}

	// The mouse moved: the styles of a page whose budget is spent stay as
	// they were decided (matching again would fail and drop them).
	bool find_styles_changes(litehtml::position::vector& redraw, int x, int y) override
	{
		if (fMatching->Spent())
			return false;
		if (this->parent() == NULL)
			fMatching->NewEvent();
		return Base::find_styles_changes(redraw, x, y);
	}

private:
	PageMatching* fMatching;
};

} // namespace kit

#endif
