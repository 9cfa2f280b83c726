#include "browser/PageBudget.h"
#include "browser/PageChars.h"

#include <string.h>
#include <strings.h>

#include <vector>

namespace kit {

namespace {

	// Names longer than this are no element the rules below know; they
	// still nest, compared by their first bytes.
	const size_t kNameBytes = 12;

	struct Name {
		char text[kNameBytes + 1];
		bool Is(const char* other) const { return strcmp(text, other) == 0; }
		bool IsOneOf(const char* const* list) const
		{
			for (; *list != NULL; list++) {
				if (Is(*list))
					return true;
			}
			return false;
		}
	};

	const char* const kVoid[] = {"area", "base", "basefont", "bgsound", "br", "col", "embed",
		"frame", "hr", "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr",
		NULL};
	// Their text runs to the matching end tag, unparsed, whatever the
	// parser's settings ("noscript" depends on them, so it is not here).
	const char* const kRawText[] = {"script", "style", "textarea", "title", "xmp", "iframe",
		"noembed", "noframes", NULL};
	// Start tags that end an open paragraph.
	const char* const kClosesParagraph[] = {"address", "article", "aside", "blockquote", "center",
		"details", "dialog", "dir", "div", "dl", "fieldset", "figcaption", "figure", "footer",
		"form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "listing", "main",
		"menu", "nav", "ol", "p", "pre", "section", "summary", "table", "ul", NULL};
	const char* const kParagraphScope[] = {"table", "td", "th", "caption", "button", "object",
		"applet", "marquee", "html", NULL};
	const char* const kListScope[] = {"ul", "ol", "menu", "dir", "table", NULL};
	const char* const kDefinitionScope[] = {"dl", "table", NULL};
	const char* const kTableScope[] = {"table", NULL};
	const char* const kRowScope[] = {"tr", "table", NULL};
	const char* const kSelectScope[] = {"select", "table", NULL};
	const char* const kListItem[] = {"li", NULL};
	const char* const kDefinition[] = {"dt", "dd", NULL};
	const char* const kRow[] = {"tr", NULL};
	const char* const kCell[] = {"td", "th", NULL};
	const char* const kSection[] = {"thead", "tbody", "tfoot", NULL};
	const char* const kOption[] = {"option", NULL};
	const char* const kParagraph[] = {"p", NULL};

	const uint64 kRowsScale = 2048;
	const uint64 kRulesScale = 512;
	const uint64 kUnit = 256;
	// An element costs as much as this many words: it is styled, and it is
	// a box of its own.
	const uint64 kTagUnits = 4;

	// The stack of open elements, as far as the parser's nesting can be told
	// without building the tree: end tags close up to their element, and the
	// common implied ends (paragraphs, list items, rows, cells) are applied.
	class Nesting {
	public:
		int32 Depth() const { return (int32)fOpen.size(); }
		int32 Tables() const { return (int32)fTables.size(); }
		// Open tables with a row of more than one cell so far.
		int32 Columned() const { return fColumned; }
		// Rows so far of the innermost open table.
		uint64 Rows() const { return fTables.empty() ? 0 : fTables.back().rows; }

		void Push(const Name& name)
		{
			fOpen.push_back(name);
			if (name.Is("table")) {
				fTables.push_back(Table());
			} else if (fTables.empty()) {
			} else if (name.Is("tr")) {
				fTables.back().rows++;
				fTables.back().cells = 0;
			} else if (name.IsOneOf(kCell) && ++fTables.back().cells == 2
				&& !fTables.back().columned) {
				fTables.back().columned = true;
				fColumned++;
			}
		}

		// Closes the nearest open element of the list, and what is open
		// above it, unless an element of the scope comes first.
		void CloseNearest(const char* const* names, const char* const* scope)
		{
			for (size_t i = fOpen.size(); i-- > 0;) {
				if (fOpen[i].IsOneOf(names)) {
					PopTo(i);
					return;
				}
				if (scope != NULL && fOpen[i].IsOneOf(scope))
					return;
			}
		}

		void Close(const Name& name)
		{
			for (size_t i = fOpen.size(); i-- > 0;) {
				if (fOpen[i].Is(name.text)) {
					PopTo(i);
					return;
				}
			}
		}

		void ApplyImpliedEnds(const Name& name)
		{
			if (name.IsOneOf(kClosesParagraph))
				CloseNearest(kParagraph, kParagraphScope);
			if (name.Is("li"))
				CloseNearest(kListItem, kListScope);
			else if (name.IsOneOf(kDefinition))
				CloseNearest(kDefinition, kDefinitionScope);
			else if (name.Is("tr"))
				CloseNearest(kRow, kTableScope);
			else if (name.IsOneOf(kCell))
				CloseNearest(kCell, kRowScope);
			else if (name.IsOneOf(kSection))
				CloseNearest(kSection, kTableScope);
			else if (name.Is("option"))
				CloseNearest(kOption, kSelectScope);
		}

	private:
		void PopTo(size_t index)
		{
			for (size_t i = index; i < fOpen.size(); i++) {
				if (fOpen[i].Is("table")) {
					if (fTables.back().columned)
						fColumned--;
					fTables.pop_back();
				}
			}
			fOpen.resize(index);
		}

		struct Table {
			uint64 rows = 0;
			uint64 cells = 0; // of its row
			bool columned = false;
		};

		std::vector<Name> fOpen;
		std::vector<Table> fTables; // one per open table
		int32 fColumned = 0;
	};

	class Scanner {
	public:
		Scanner(const char* page, size_t length) : fEnd(page + length) {}

		// Reads a tag's name after "<" or "</", lower-cased and cut to
		// kNameBytes; returns where it ends.
		const char* ReadName(const char* p, Name* name) const
		{
			size_t n = 0;
			while (p < fEnd && !is_space(*p) && *p != '>' && *p != '/') {
				if (n < kNameBytes)
					name->text[n++] = (*p >= 'A' && *p <= 'Z') ? *p + ('a' - 'A') : *p;
				p++;
			}
			name->text[n] = '\0';
			return p;
		}

		// The end of a tag: past its ">", quotes in attributes respected.
		const char* SkipTag(const char* p) const
		{
			// Quotes open a value only right after "=", as in the parser.
			char quote = 0;
			bool value = false;
			for (; p < fEnd; p++) {
				if (quote != 0) {
					if (*p == quote)
						quote = 0;
				} else if (value && (*p == '"' || *p == '\'')) {
					quote = *p;
					value = false;
				} else if (*p == '>') {
					return p + 1;
				} else if (*p == '=') {
					value = true;
				} else if (!is_space(*p)) {
					value = false;
				}
			}
			return fEnd;
		}

		// The start of "</name" (any case) from p, or the end.
		const char* FindEndTag(const char* p, const Name& name) const
		{
			size_t length = strlen(name.text);
			while (p < fEnd) {
				const char* lt = (const char*)memchr(p, '<', fEnd - p);
				if (lt == NULL)
					return fEnd;
				if ((size_t)(fEnd - lt) >= length + 2 && lt[1] == '/'
					&& strncasecmp(lt + 2, name.text, length) == 0)
					return lt;
				p = lt + 1;
			}
			return fEnd;
		}

		const char* Find(const char* p, const char* text) const
		{
			size_t length = strlen(text);
			const char* found = (const char*)memmem(p, fEnd - p, text, length);
			return found != NULL ? found + length : fEnd;
		}

		const char* End() const { return fEnd; }

	private:
		const char* fEnd;
	};

	// The rules of the page's style sheets, counted as they come: the first
	// kMaxStyleRules are kept, and past them every rule is dropped, each
	// whole, the groups it was in closed.
	class Rules {
	public:
		struct Drop {
			size_t from, to;
			int32 closes; // groups left open at from
		};

		explicit Rules(const char* page) : fPage(page) {}

		int32 Count() const { return fCount; }
		const std::vector<Drop>& Drops() const { return fDrops; }

		// The sheet of the page's bytes from to to.
		void Read(size_t from, size_t to)
		{
			if (fCount >= PageBudget::kMaxStyleRules && !fDrops.empty()) {
				if (to > from)
					fDrops.push_back(Drop{from, to, 0});
				return;
			}
			size_t ruleStart = from;
			int32 depth = 0, depthAtStart = 0;
			for (size_t i = from; i < to; i++) {
				char c = fPage[i];
				if (c == '/' && i + 1 < to && fPage[i + 1] == '*') {
					const char* end = (const char*)memmem(fPage + i + 2, to - i - 2, "*/", 2);
					i = end != NULL ? (size_t)(end - fPage) + 1 : to;
				} else if (c == '"' || c == '\'') {
					for (i++; i < to && fPage[i] != c && fPage[i] != '\n'; i++) {
						if (fPage[i] == '\\')
							i++;
					}
				} else if (c == '{') {
					if (fCount == PageBudget::kMaxStyleRules) {
						fDrops.push_back(Drop{ruleStart, to, depthAtStart});
						return;
					}
					fCount++;
					depth++;
					ruleStart = i + 1;
					depthAtStart = depth;
				} else if (c == '}' || c == ';') {
					if (c == '}' && depth > 0)
						depth--;
					ruleStart = i + 1;
					depthAtStart = depth;
				}
			}
		}

	private:
		const char* fPage;
		int32 fCount = 0;
		std::vector<Drop> fDrops;
	};

	// What one element or word costs where it stands, in 1/256 of a unit:
	// a little more with each open element (the engine looks styles up
	// along the parents) and each table around it (a table lays its cells
	// out a few times, PageCell keeps that from multiplying), and more with
	// each table of columns around it (a cell among others is laid out at
	// as many widths as its neighbours give it, more with each such level).
	uint64 weight(const Nesting& nesting)
	{
		return kUnit + 2 * (uint64)nesting.Depth() + 8 * (uint64)nesting.Tables()
			+ 256 * (uint64)nesting.Columned();
	}

	// Every element is matched against every style rule: the more rules,
	// the fewer units.
	uint64 budget(int32 rules, uint64 maxWork)
	{
		uint64 most = maxWork > ~(uint64)0 / kUnit / 4 ? ~(uint64)0 / 4 : maxWork * kUnit;
		return most / (kRulesScale + (uint64)rules) * kRulesScale;
	}

	// A word, or each 8 bytes of a longer one, costs one unit of the given
	// weight: the engine measures and draws text by its bytes. Returns where
	// the text passes the budget (at a character's start), or its end.
	const char* spend_text(const char* p, const char* end, uint64 unit, uint64 budget, uint64* work)
	{
		size_t run = 0;
		for (const char* c = p; c < end; c++) {
			if (is_space(*c)) {
				run = 0;
			} else if (run++ % 8 == 0) {
				*work += unit;
				if (*work > budget) {
					while (c > p && ((unsigned char)*c & 0xc0) == 0x80)
						c--;
					return c;
				}
			}
		}
		return end;
	}

} // namespace

namespace {

	// The prefix within the work and depth bounds, the rules of its style
	// sheets read into rules.
	size_t fit(const char* page, size_t length, Rules* rules, PageBudget::Limit* limit,
		uint64 maxWork)
	{
		*limit = PageBudget::kWhole;
		Scanner scanner(page, length);
		Nesting nesting;
		uint64 work = 0;
		const char* end = scanner.End();
		const char* p = page;
		while (p < end) {
			const char* lt = (const char*)memchr(p, '<', end - p);
			const char* textEnd = lt != NULL ? lt : end;
			const char* cut = spend_text(p, textEnd, weight(nesting),
				budget(rules->Count(), maxWork), &work);
			if (cut != textEnd) {
				*limit = PageBudget::kTooMuchWork;
				return cut - page;
			}
			if (lt == NULL)
				break;
			const char* next = lt + 1;
			if (next >= end)
				break;
			if (*next == '!') {
				bool comment = end - next >= 3 && memcmp(next, "!--", 3) == 0;
				p = comment ? scanner.Find(next + 3, "-->") : scanner.Find(next, ">");
				continue;
			}
			if (*next == '?') {
				p = scanner.Find(next, ">");
				continue;
			}
			if (*next == '/' && next + 1 < end && is_letter(next[1])) {
				Name name;
				const char* after = scanner.ReadName(next + 1, &name);
				p = scanner.SkipTag(after);
				nesting.Close(name);
				continue;
			}
			if (!is_letter(*next)) {
				p = next; // a "<" of the text
				continue;
			}

			Name name;
			const char* afterName = scanner.ReadName(next, &name);
			const char* tagEnd = scanner.SkipTag(afterName);
			nesting.ApplyImpliedEnds(name);
			bool isVoid = name.IsOneOf(kVoid);
			if (!isVoid && nesting.Depth() >= PageBudget::kMaxDepth) {
				*limit = PageBudget::kTooDeep;
				return lt - page;
			}
			if (name.Is("table") && nesting.Tables() >= PageBudget::kMaxTables) {
				*limit = PageBudget::kTooMuchWork;
				return lt - page;
			}
			uint64 cost = (kTagUnits + (uint64)(tagEnd - afterName) / 64) * weight(nesting);
			// A table's rows cost more the more rows it has: the engine's table
			// layout is worse than linear in them.
			if (name.Is("tr"))
				cost = cost * (kRowsScale + nesting.Rows()) / kRowsScale;
			work += cost;
			if (work > budget(rules->Count(), maxWork)) {
				*limit = PageBudget::kTooMuchWork;
				return lt - page;
			}
			p = tagEnd;
			if (name.IsOneOf(kRawText)) {
				const char* close = scanner.FindEndTag(p, name);
				if (name.Is("style"))
					rules->Read(p - page, close - page);
				p = close;
				continue; // its end tag closes nothing that was pushed
			}
			// The parser ignores the slash of "<div/>": it stays open.
			if (!isVoid)
				nesting.Push(name);
		}
		return length;
	}

} // namespace

PageBudget::Limit PageBudget::Fit(std::string* text, uint64 maxWork)
{
	Rules rules(text->data());
	Limit limit;
	size_t kept = fit(text->data(), text->size(), &rules, &limit, maxWork);
	if (!rules.Drops().empty()) {
		// Rebuilt once, each dropped run left out.
		std::string fitted;
		fitted.reserve(kept);
		size_t at = 0;
		for (const Rules::Drop& drop : rules.Drops()) {
			if (drop.from >= kept)
				break;
			fitted.append(*text, at, drop.from - at);
			fitted.append((size_t)drop.closes, '}');
			at = drop.to < kept ? drop.to : kept;
		}
		fitted.append(*text, at, kept - at);
		text->swap(fitted);
		if (limit == kWhole)
			limit = kTooManyRules;
	} else {
		text->resize(kept);
	}
	return limit;
}

} // namespace kit
