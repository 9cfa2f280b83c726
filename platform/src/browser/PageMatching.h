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
// A PageMatched element also applies a sheet trying only the rules it can
// match (PageRules), and finds inherited values where its ancestors found
// them (PageStyleMemo), as the engine's own html_tag does in every other way.
#ifndef KIT_BROWSER_PAGE_MATCHING_H
#define KIT_BROWSER_PAGE_MATCHING_H

#include <litehtml.h>
#include <litehtml/el_anchor.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <SupportDefs.h>

#include "browser/PageRules.h"
#include "browser/PageStyleMap.h"
#include "browser/PageStyleMemo.h"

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

	// The rules of the sheet the page's root is applying.
	PageRules* Rules() { return &fRules; }
	// Room for an element's candidate rules, reused from one to the next.
	std::vector<uint32>* Candidates() { return &fCandidates; }
	// The inherited values of the elements whose styles are being parsed.
	PageStyleMemo* Memo() { return &fMemo; }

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
	PageRules fRules;
	std::vector<uint32> fCandidates;
	PageStyleMemo fMemo;
};

// The engine's element of class Base, its matching counted.
template <class Base> class PageMatched : public Base {
public:
	template <class... Arguments>
	explicit PageMatched(PageMatching* matching, Arguments&&... arguments)
		: Base(std::forward<Arguments>(arguments)...), fMatching(matching)
	{
	}

	void apply_stylesheet(const litehtml::css& sheet) override
	{
		if constexpr (kIndexed)
			ApplyIndexed(sheet);
		else
			Base::apply_stylesheet(sheet);
	}

	void parse_styles(bool isReparse) override
	{
		if constexpr (kOwnLookup) {
			if (PageRules::Enabled()) {
				PageStyleMemo::Frame frame(fMatching->Memo(), this, &fFrame);
				Base::parse_styles(isReparse);
				return;
			}
		}
		Base::parse_styles(isReparse);
	}

	// The engine adds the style attribute first, then sets up the font.
	void init_font() override
	{
		if constexpr (kOwnLookup)
			fMatching->Memo()->Seal(fFrame, this, this->m_style);
		Base::init_font();
	}

	const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
		const litehtml::tchar_t* def) const override
	{
		if constexpr (kOwnLookup) {
			PageStyleMemo* memo = fMatching->Memo();
			if (name != NULL && memo->Usable(fFrame, this)) {
				if (!inherited)
					return Lookup(name, false, def);
				// What the engine's walk finds, NULL for nothing.
				const char* found;
				if (!memo->Find(fFrame, name, &found)) {
					found = Lookup(name, true, NULL);
					memo->Store(fFrame, name, found);
				}
				return found != NULL ? found : def;
			}
		}
		return Base::get_style_property(name, inherited, def);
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
	// The engine's html_tag applies sheets itself, or an el_anchor, which
	// first takes the "link" pseudo-class where it has an href.
	static constexpr bool kAnchor = std::is_same<decltype(&Base::apply_stylesheet),
		void (litehtml::el_anchor::*)(const litehtml::css&)>::value;
	static constexpr bool kIndexed = std::is_base_of<litehtml::html_tag, Base>::value
		&& (kAnchor
			|| std::is_same<decltype(&Base::apply_stylesheet),
				void (litehtml::html_tag::*)(const litehtml::css&)>::value);
	// Whether adding a rule's declarations is the html_tag's own (parsing
	// them into m_style), so that they can be parsed once for all.
	static constexpr bool kOwnAddStyle = std::is_same<decltype(&Base::add_style),
		void (litehtml::html_tag::*)(const litehtml::tstring&, const litehtml::tstring&)>::value;
	// Whether looking a property up is the html_tag's own.
	static constexpr bool kOwnLookup = std::is_base_of<litehtml::html_tag, Base>::value
		&& std::is_same<decltype(&Base::get_style_property),
			const litehtml::tchar_t* (litehtml::html_tag::*)(const litehtml::tchar_t*, bool,
				const litehtml::tchar_t*) const>::value;

	// html_tag::get_style_property, the element's own values read from its
	// frame: its own value, unless that is "inherit" (in ASCII case) or
	// there is none and the property is inherited, when it is the parent's.
	const litehtml::tchar_t* Lookup(const litehtml::tchar_t* name, bool inherited,
		const litehtml::tchar_t* def) const
	{
		const litehtml::tchar_t* own = fMatching->Memo()->OwnValue(fFrame, name);
		if (own != NULL ? !PageStyleMemo::IsInherit(own) : !inherited)
			return own != NULL ? own : def;
		litehtml::element::ptr parent = this->parent();
		if (parent == NULL)
			return own != NULL ? own : def;
		const litehtml::tchar_t* found = parent->get_style_property(name, inherited, def);
		return found != NULL ? found : def;
	}

	// The index lives while the root applies a sheet, however that ends.
	class Indexing {
	public:
		Indexing(PageRules* rules, const litehtml::css& sheet) : fRules(rules)
		{
			fRules->Index(sheet);
		}
		~Indexing() { fRules->Clear(); }
		Indexing(const Indexing&) = delete;
		Indexing& operator=(const Indexing&) = delete;

	private:
		PageRules* fRules;
	};

	// html_tag::apply_stylesheet, trying only the candidate rules in the
	// sheet's order, with their declarations parsed once.
	void ApplyIndexed(const litehtml::css& sheet)
	{
		PageRules* rules = fMatching->Rules();
		std::unique_ptr<Indexing> indexing;
		if (this->parent() == NULL && PageRules::Enabled())
			indexing.reset(new Indexing(rules, sheet));
		if (rules->Sheet() != &sheet) {
			Base::apply_stylesheet(sheet);
			return;
		}
		if constexpr (kAnchor) {
			if (this->get_attr("href") != NULL)
				this->m_pseudo_classes.push_back("link");
		}
		this->remove_before_after();
		// Matching applies no sheet, so the room is the element's until its
		// children's turn.
		std::vector<uint32>* candidates = fMatching->Candidates();
		rules->Candidates(this->m_tag, this->get_attr("id"), this->m_class_values, candidates);
		const litehtml::css_selector::vector& selectors = sheet.selectors();
		for (uint32 index : *candidates) {
			const litehtml::css_selector::ptr& selector = selectors[index];
			int apply = this->select(*selector, false);
			if (apply == litehtml::select_no_match)
				continue;
			litehtml::used_selector::ptr used(new litehtml::used_selector(selector, false));
			if (selector->is_media_valid()) {
				if (apply & litehtml::select_match_pseudo_class) {
					if (this->select(*selector, true)) {
						if (apply & litehtml::select_match_with_after)
							AddToPseudo(this->get_element_after(), *selector);
						else if (apply & litehtml::select_match_with_before)
							AddToPseudo(this->get_element_before(), *selector);
						else {
							AddRule(index, *selector);
							used->m_used = true;
						}
					}
				} else if (apply & litehtml::select_match_with_after) {
					AddToPseudo(this->get_element_after(), *selector);
				} else if (apply & litehtml::select_match_with_before) {
					AddToPseudo(this->get_element_before(), *selector);
				} else {
					AddRule(index, *selector);
					used->m_used = true;
				}
			}
			this->m_used_styles.push_back(std::move(used));
		}
		for (const litehtml::element::ptr& child : this->m_children) {
			if (child->get_display() != litehtml::display_inline_text)
				child->apply_stylesheet(sheet);
		}
	}

	void AddRule(uint32 index, const litehtml::css_selector& selector)
	{
		const litehtml::style* parsed = NULL;
		if constexpr (kOwnAddStyle)
			parsed = fMatching->Rules()->Declarations(index, this);
		if (parsed != NULL)
			page_style_combine(&this->m_style, *parsed);
		else
			this->add_style(selector.m_style, selector.m_baseurl);
	}

	static void AddToPseudo(const litehtml::element::ptr& element,
		const litehtml::css_selector& selector)
	{
		if (element != NULL)
			element->add_style(selector.m_style, selector.m_baseurl);
	}

	PageMatching* fMatching;
	int32 fFrame = -1; // in the memo, while the element's styles are parsed
};

} // namespace kit

#endif
