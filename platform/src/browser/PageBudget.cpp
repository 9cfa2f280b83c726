#include "browser/PageBudget.h"
#include "browser/PageChars.h"

#include <gumbo.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <new>
#include <vector>

namespace kit {

namespace {

	const uint64 kRowsScale = 2048;
	const uint64 kRulesScale = 512;
	// The n-th float of a page costs n / kFloatsScale units.
	const uint64 kFloatsScale = 5;
	const uint64 kUnit = 256;
	// An element costs as much as this many words: it is styled, and it is
	// a box of its own.
	const uint64 kTagUnits = 4;

	// The parser's memory, every block of it on one list, so that a parse
	// that runs out is left (longjmp from inside the parser) with all it
	// took given back, and a parse that ends is freed without walking its
	// tree (which may be nested past any stack).
	class ParseMemory {
	public:
		explicit ParseMemory(size_t most) : fMost(most) {}
		~ParseMemory() { FreeAll(); }

		jmp_buf fExhausted;

		static void* Allocate(void* userdata, size_t size)
		{
			ParseMemory* memory = (ParseMemory*)userdata;
			if (size > memory->fMost - memory->fUsed)
				longjmp(memory->fExhausted, 1);
			Block* block = (Block*)malloc(sizeof(Block) + size);
			if (block == NULL)
				longjmp(memory->fExhausted, 1);
			block->size = size;
			block->previous = NULL;
			block->next = memory->fBlocks;
			if (memory->fBlocks != NULL)
				memory->fBlocks->previous = block;
			memory->fBlocks = block;
			memory->fUsed += size;
			return block + 1;
		}

		static void Free(void* userdata, void* pointer)
		{
			if (pointer == NULL)
				return;
			ParseMemory* memory = (ParseMemory*)userdata;
			Block* block = (Block*)pointer - 1;
			if (block->previous != NULL)
				block->previous->next = block->next;
			else
				memory->fBlocks = block->next;
			if (block->next != NULL)
				block->next->previous = block->previous;
			memory->fUsed -= block->size;
			free(block);
		}

		void FreeAll()
		{
			while (fBlocks != NULL) {
				Block* next = fBlocks->next;
				free(fBlocks);
				fBlocks = next;
			}
			fUsed = 0;
		}

	private:
		struct alignas(16) Block {
			size_t size;
			Block* previous;
			Block* next;
		};

		size_t fMost;
		size_t fUsed = 0;
		Block* fBlocks = NULL;
	};

	// The rules of the page's style sheets, counted as they come: the first
	// kMaxStyleRules are kept, and past them every rule is dropped, each
	// whole, the groups it was in closed.
	class Rules {
	public:
		int32 Count() const { return fCount; }
		bool Dropped() const { return fDropped; }

		// The part of a sheet kept, appended to out.
		void Keep(const char* sheet, size_t length, std::string* out)
		{
			if (fDropped)
				return;
			size_t ruleStart = 0;
			int32 depth = 0, depthAtStart = 0;
			for (size_t i = 0; i < length; i++) {
				char c = sheet[i];
				if (c == '/' && i + 1 < length && sheet[i + 1] == '*') {
					const char* end = (const char*)memmem(sheet + i + 2, length - i - 2, "*/", 2);
					i = end != NULL ? (size_t)(end - sheet) + 1 : length;
				} else if (c == '"' || c == '\'') {
					for (i++; i < length && sheet[i] != c && sheet[i] != '\n'; i++) {
						if (sheet[i] == '\\')
							i++;
					}
				} else if (c == '{') {
					if (fCount == PageBudget::kMaxStyleRules) {
						fDropped = true;
						out->append(sheet, ruleStart);
						out->append((size_t)depthAtStart, '}');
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
			out->append(sheet, length);
		}

	private:
		int32 fCount = 0;
		bool fDropped = false;
	};

	// Every element is matched against every style rule: the more rules,
	// the fewer units.
	uint64 budget(int32 rules, uint64 maxWork)
	{
		uint64 most = maxWork > ~(uint64)0 / kUnit / 4 ? ~(uint64)0 / 4 : maxWork * kUnit;
		return most / (kRulesScale + (uint64)rules) * kRulesScale;
	}

	// The engine's own bytes for what it makes of the tree (PageBudget's
	// kMaxTreeBytes): an element, more for a table, its rows and cells and
	// for its style attribute; a word or a white-space character, and twice
	// its text (kept as it came and as transformed).
	const uint64 kElementBytes = 2100;
	const uint64 kTableBytes = 2000;
	const uint64 kRowBytes = 1500;
	const uint64 kCellBytes = 1900;
	const uint64 kRunBytes = 500;
	// A byte of a style attribute: its declarations become the element's
	// properties, a shorthand several of them.
	const uint64 kStyleBytes = 20;

	// What a text may spend: work units of the given weight against their
	// budget, and the tree's bytes against theirs.
	struct Spending {
		uint64 unit;
		uint64 budget;
		uint64* work;
		uint64 maxBytes;
		uint64* bytes;
	};

	// A word, or each 8 bytes of a longer one, costs one unit of the given
	// weight: the engine measures and draws text by its bytes. Every word
	// and every white-space character is an element of the engine's.
	// Returns where the text passes a budget (at a character's start), or
	// its end.
	const char* spend_text(const char* p, const char* end, const Spending& spending)
	{
		size_t run = 0;
		bool white = false;
		for (const char* c = p; c < end; c++) {
			bool space = is_space(*c);
			bool starts = space || c == p || white;
			white = space;
			*spending.bytes += starts ? kRunBytes + 2 : 2;
			if (space)
				run = 0;
			else if (run++ % 8 == 0)
				*spending.work += spending.unit;
			if (*spending.work > spending.budget
				|| (starts && *spending.bytes > spending.maxBytes)) {
				while (c > p && ((unsigned char)*c & 0xc0) == 0x80)
					c--;
				return c;
			}
		}
		return end;
	}

	bool is_void(GumboTag tag)
	{
		switch (tag) {
		case GUMBO_TAG_AREA:
		case GUMBO_TAG_BASE:
		case GUMBO_TAG_BASEFONT:
		case GUMBO_TAG_BGSOUND:
		case GUMBO_TAG_BR:
		case GUMBO_TAG_COL:
		case GUMBO_TAG_EMBED:
		case GUMBO_TAG_FRAME:
		case GUMBO_TAG_HR:
		case GUMBO_TAG_IMG:
		case GUMBO_TAG_INPUT:
		case GUMBO_TAG_KEYGEN:
		case GUMBO_TAG_LINK:
		case GUMBO_TAG_META:
		case GUMBO_TAG_PARAM:
		case GUMBO_TAG_SOURCE:
		case GUMBO_TAG_TRACK:
		case GUMBO_TAG_WBR:
			return true;
		default:
			return false;
		}
	}

	// Elements whose text the tokenizer reads unparsed: it goes out as it
	// came in.
	bool is_raw_text(GumboTag tag)
	{
		switch (tag) {
		case GUMBO_TAG_STYLE:
		case GUMBO_TAG_SCRIPT:
		case GUMBO_TAG_XMP:
		case GUMBO_TAG_IFRAME:
		case GUMBO_TAG_NOEMBED:
		case GUMBO_TAG_NOFRAMES:
		case GUMBO_TAG_PLAINTEXT:
			return true;
		default:
			return false;
		}
	}

	// Elements whose white space is laid out as it came, by the default
	// style sheet or as the parser reads them.
	bool keeps_space(GumboTag tag)
	{
		switch (tag) {
		case GUMBO_TAG_PRE:
		case GUMBO_TAG_LISTING:
		case GUMBO_TAG_XMP:
		case GUMBO_TAG_PLAINTEXT:
		case GUMBO_TAG_TEXTAREA:
			return true;
		default:
			return false;
		}
	}

	// The parts of a table: text directly inside them makes no box when it
	// is only white space (the parser moves other text out of the table).
	bool is_table_part(GumboTag tag)
	{
		switch (tag) {
		case GUMBO_TAG_TABLE:
		case GUMBO_TAG_THEAD:
		case GUMBO_TAG_TBODY:
		case GUMBO_TAG_TFOOT:
		case GUMBO_TAG_TR:
		case GUMBO_TAG_COLGROUP:
			return true;
		default:
			return false;
		}
	}

	// Whether some element of the page may keep its white space: a
	// white-space declaration anywhere whose value is not one that
	// collapses it (normal, nowrap) or inherits it. The engine makes an
	// element of every white-space character; where runs collapse, one is
	// as good as many.
	bool may_keep_space(const std::string& text)
	{
		static const char kName[] = "white-space";
		const size_t nameLength = sizeof(kName) - 1;
		static const char* const kCollapsing[] = {"normal", "nowrap", "inherit", "initial",
			"unset"};
		for (size_t at = 0; at + nameLength <= text.size(); at++) {
			if ((text[at] | 0x20) != 'w' || strncasecmp(text.c_str() + at, kName, nameLength) != 0)
				continue;
			size_t value = at + nameLength;
			// A longhand (white-space-collapse) may keep it.
			if (value < text.size() && text[value] == '-')
				return true;
			while (value < text.size() && is_space(text[value]))
				value++;
			if (value >= text.size() || text[value] != ':')
				continue; // not a declaration
			value++;
			while (value < text.size() && is_space(text[value]))
				value++;
			bool collapsing = false;
			for (const char* keyword : kCollapsing) {
				size_t length = strlen(keyword);
				if (strncasecmp(text.c_str() + value, keyword, length) == 0
					&& (value + length >= text.size() || !is_letter(text[value + length]))
					&& text[value + length] != '-')
					collapsing = true;
			}
			if (!collapsing)
				return true;
		}
		return false;
	}

	// Whether a style attribute floats its element (float: left or right);
	// floats that style rules make are not seen.
	bool floats(const char* style)
	{
		for (const char* at = strcasestr(style, "float"); at != NULL;
			 at = strcasestr(at + 1, "float")) {
			const char* value = at + 5;
			while (is_space(*value))
				value++;
			if (*value != ':')
				continue;
			value++;
			while (is_space(*value))
				value++;
			if (strncasecmp(value, "left", 4) == 0 || strncasecmp(value, "right", 5) == 0)
				return true;
		}
		return false;
	}

	void append_escaped(const char* text, bool attribute, std::string* out)
	{
		for (const char* p = text; *p != '\0'; p++) {
			switch (*p) {
			case '&':
				out->append("&amp;");
				break;
			case '"':
				if (attribute)
					out->append("&quot;");
				else
					out->push_back('"');
				break;
			case '<':
				out->append(attribute ? "<" : "&lt;");
				break;
			case '>':
				out->append(attribute ? ">" : "&gt;");
				break;
			default:
				out->push_back(*p);
				break;
			}
		}
	}

	// The walk over the parsed tree in document order: what each node
	// costs where it stands, and the kept part written out as HTML that the
	// engine's parser reads back into the same tree.
	class Walk {
	public:
		Walk(uint64 maxWork, uint64 maxBytes, bool collapse, std::string* out)
			: fMaxWork(maxWork), fMaxBytes(maxBytes), fCollapse(collapse), fOut(out)
		{
		}

		PageBudget::Limit Limit() const { return fLimit; }
		bool RulesDropped() const { return fRules.Dropped(); }
		// The share of the nearer bound spent.
		double Spent() const
		{
			double work = (double)fWork / (double)budget(fRules.Count(), fMaxWork);
			double bytes = (double)fBytes / (double)fMaxBytes;
			return work > bytes ? work : bytes;
		}

		void Document(const GumboDocument& document)
		{
			if (document.has_doctype)
				Doctype(document);
			Children(document.children, NULL);
		}

	private:
		struct Table {
			uint64 rows = 0;
			uint64 cells = 0; // of its row
			bool columned = false;
		};

		// What one element or word costs where it stands, in 1/256 of a
		// unit: a little more with each open element (the engine looks
		// styles up along the parents) and each table around it (a table
		// lays its cells out a few times, PageCell keeps that from
		// multiplying), and more with each table of columns around it (a
		// cell among others is laid out at as many widths as its neighbours
		// give it, more with each such level).
		uint64 Weight() const
		{
			return kUnit + 2 * (uint64)fDepth + 8 * (uint64)fTables.size()
				+ 256 * (uint64)fColumned;
		}

		// The doctype as the parser read it, quirks mode and all: a
		// doctype that put the page in quirks mode is written with its last
		// quote left open (or its identifier missing), so that it does
		// again.
		void Doctype(const GumboDocument& document)
		{
			bool quirks = document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS;
			const char* publicId = document.public_identifier;
			const char* systemId = document.system_identifier;
			fOut->append("<!DOCTYPE");
			if (document.name[0] != '\0')
				fOut->append(" ").append(document.name);
			else
				quirks = false; // a missing name sets it already
			if (publicId[0] != '\0') {
				fOut->append(" PUBLIC ");
				Identifier(publicId, quirks && systemId[0] == '\0');
				if (systemId[0] != '\0') {
					fOut->append(" ");
					Identifier(systemId, quirks);
				}
			} else if (systemId[0] != '\0') {
				fOut->append(" SYSTEM ");
				Identifier(systemId, quirks);
			} else if (quirks) {
				fOut->append(" PUBLIC");
			}
			fOut->append(">");
		}

		void Identifier(const char* text, bool leaveOpen)
		{
			char quote = strchr(text, '"') != NULL ? '\'' : '"';
			fOut->push_back(quote);
			fOut->append(text);
			if (!leaveOpen)
				fOut->push_back(quote);
		}

		bool Stopped() const
		{
			return fLimit == PageBudget::kTooDeep || fLimit == PageBudget::kTooMuchWork;
		}

		void Children(const GumboVector& children, const GumboElement* parent)
		{
			for (unsigned i = 0; i < children.length && !Stopped(); i++)
				Node((const GumboNode*)children.data[i], parent);
		}

		void Node(const GumboNode* node, const GumboElement* parent)
		{
			// Past a plain text element's start all is its text: what the
			// parser put after it has no markup that would read back.
			if (fPlainText)
				return;
			switch (node->type) {
			case GUMBO_NODE_ELEMENT:
			case GUMBO_NODE_TEMPLATE:
				Element(node->v.element);
				return;
			case GUMBO_NODE_TEXT:
			case GUMBO_NODE_WHITESPACE:
			case GUMBO_NODE_CDATA:
				Text(node->v.text.text, parent);
				return;
			default: // comments show nothing
				return;
			}
		}

		void Text(const char* text, const GumboElement* parent)
		{
			bool html = parent != NULL && parent->tag_namespace == GUMBO_NAMESPACE_HTML;
			if (html && parent->tag == GUMBO_TAG_STYLE) {
				fRules.Keep(text, strlen(text), fOut);
				return;
			}
			if (html && is_raw_text(parent->tag)) {
				fOut->append(text);
				return;
			}
			// The text of a title or text area is not laid out as words.
			if (html && (parent->tag == GUMBO_TAG_TITLE || parent->tag == GUMBO_TAG_TEXTAREA)) {
				append_escaped(text, false, fOut);
				return;
			}
			std::string collapsed;
			if (html && fCollapse && fKeepingSpace == 0) {
				// Only white space directly inside a table's parts is no
				// box; elsewhere a run of it is laid out as its first
				// character.
				if (is_table_part(parent->tag) && only_space(text))
					return;
				if (Collapse(text, &collapsed))
					text = collapsed.c_str();
			}
			size_t length = strlen(text);
			Spending spending = {Weight(), budget(fRules.Count(), fMaxWork), &fWork, fMaxBytes,
				&fBytes};
			const char* cut = spend_text(text, text + length, spending);
			if (cut == text + length) {
				append_escaped(text, false, fOut);
				return;
			}
			fLimit = PageBudget::kTooMuchWork;
			append_escaped(std::string(text, cut - text).c_str(), false, fOut);
		}

		static bool only_space(const char* text)
		{
			for (const char* c = text; *c != '\0'; c++) {
				if (!is_space(*c))
					return false;
			}
			return true;
		}

		// The text with each run of white space cut to its first
		// character; false (and nothing made) when it has no such run.
		static bool Collapse(const char* text, std::string* out)
		{
			const char* c = text;
			while (*c != '\0' && !(is_space(c[0]) && is_space(c[1])))
				c++;
			if (*c == '\0')
				return false;
			out->assign(text, c - text);
			bool white = false;
			for (; *c != '\0'; c++) {
				bool space = is_space(*c);
				if (!(space && white))
					out->push_back(*c);
				white = space;
			}
			return true;
		}

		void Name(const GumboElement& element, std::string* name) const
		{
			if (element.tag != GUMBO_TAG_UNKNOWN) {
				name->assign(gumbo_normalized_tagname(element.tag));
				return;
			}
			// As it came, up to what the tokenizer ends a name at (the
			// parser's own helper also stops at a vertical tab, which the
			// tokenizer reads as part of the name); the parser folds its
			// case when it reads it again.
			GumboStringPiece original = element.original_tag;
			name->clear();
			for (size_t i = 1; original.data != NULL && i < original.length; i++) {
				char c = original.data[i];
				if (is_space(c) || c == '/' || c == '>')
					break;
				name->push_back(c);
			}
			if (name->empty())
				name->assign("span");
		}

		void Element(const GumboElement& element)
		{
			bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
			bool isVoid = html && is_void(element.tag);
			if (fDepth >= PageBudget::kMaxDepth) {
				fLimit = PageBudget::kTooDeep;
				return;
			}
			bool table = html && element.tag == GUMBO_TAG_TABLE;
			if (table && (int32)fTables.size() >= PageBudget::kMaxTables) {
				fLimit = PageBudget::kTooMuchWork;
				return;
			}
			size_t attributeBytes = 0, styleBytes = 0;
			bool floated = false;
			for (unsigned i = 0; i < element.attributes.length; i++) {
				const GumboAttribute* attribute = (const GumboAttribute*)element.attributes.data[i];
				size_t value = strlen(attribute->value);
				attributeBytes += strlen(attribute->name) + value + 4;
				if (strcmp(attribute->name, "style") == 0) {
					styleBytes += value;
					floated = floated || floats(attribute->value);
				} else if (strcmp(attribute->name, "align") == 0 && html
					&& (element.tag == GUMBO_TAG_IMG || element.tag == GUMBO_TAG_TABLE)) {
					floated = floated || strcasecmp(attribute->value, "left") == 0
						|| strcasecmp(attribute->value, "right") == 0;
				}
			}
			uint64 cost = (kTagUnits + (uint64)attributeBytes / 64) * Weight();
			// The engine places each float against every one before it.
			if (floated)
				cost += (uint64)fFloats++ * kUnit / kFloatsScale;
			// A table's rows cost more the more rows it has: the engine's
			// table layout is worse than linear in them.
			if (html && element.tag == GUMBO_TAG_TR && !fTables.empty())
				cost = cost * (kRowsScale + fTables.back().rows) / kRowsScale;
			fWork += cost;
			fBytes += kElementBytes + 2 * (uint64)attributeBytes + kStyleBytes * (uint64)styleBytes;
			if (table)
				fBytes += kTableBytes;
			else if (html && element.tag == GUMBO_TAG_TR)
				fBytes += kRowBytes;
			else if (html && (element.tag == GUMBO_TAG_TD || element.tag == GUMBO_TAG_TH))
				fBytes += kCellBytes;
			if (fWork > budget(fRules.Count(), fMaxWork) || fBytes > fMaxBytes) {
				fLimit = PageBudget::kTooMuchWork;
				return;
			}

			std::string name;
			Name(element, &name);
			fOut->append("<").append(name);
			for (unsigned i = 0; i < element.attributes.length; i++) {
				const GumboAttribute* attribute = (const GumboAttribute*)element.attributes.data[i];
				fOut->push_back(' ');
				switch (attribute->attr_namespace) {
				case GUMBO_ATTR_NAMESPACE_XLINK:
					fOut->append("xlink:");
					break;
				case GUMBO_ATTR_NAMESPACE_XML:
					fOut->append("xml:");
					break;
				case GUMBO_ATTR_NAMESPACE_XMLNS:
					if (strcmp(attribute->name, "xmlns") != 0)
						fOut->append("xmlns:");
					break;
				default:
					break;
				}
				fOut->append(attribute->name).append("=\"");
				append_escaped(attribute->value, true, fOut);
				fOut->push_back('"');
			}
			if (!html && element.children.length == 0) {
				fOut->append("/>");
				return;
			}
			fOut->push_back('>');
			if (isVoid)
				return;
			// The parser drops a newline right after these start tags.
			if (html
				&& (element.tag == GUMBO_TAG_PRE || element.tag == GUMBO_TAG_LISTING
					|| element.tag == GUMBO_TAG_TEXTAREA)
				&& element.children.length > 0) {
				const GumboNode* first = (const GumboNode*)element.children.data[0];
				if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE)
					&& first->v.text.text[0] == '\n')
					fOut->push_back('\n');
			}

			if (table) {
				fTables.push_back(Table());
			} else if (html && !fTables.empty()) {
				Table& open = fTables.back();
				if (element.tag == GUMBO_TAG_TR) {
					open.rows++;
					open.cells = 0;
				} else if ((element.tag == GUMBO_TAG_TD || element.tag == GUMBO_TAG_TH)
					&& ++open.cells == 2 && !open.columned) {
					open.columned = true;
					fColumned++;
				}
			}
			bool keeping = html && keeps_space(element.tag);
			fKeepingSpace += keeping;
			fDepth++;
			Children(element.children, &element);
			fDepth--;
			fKeepingSpace -= keeping;
			if (table) {
				if (fTables.back().columned)
					fColumned--;
				fTables.pop_back();
			}
			// Nothing ends a plain text element: the rest of the page is
			// its text.
			if (html && element.tag == GUMBO_TAG_PLAINTEXT)
				fPlainText = true;
			if (!fPlainText)
				fOut->append("</").append(name).append(">");
		}

		uint64 fMaxWork;
		uint64 fMaxBytes;
		bool fCollapse; // no element of the page keeps its white space
		int32 fKeepingSpace = 0; // elements open that keep theirs
		std::string* fOut;
		PageBudget::Limit fLimit = PageBudget::kWhole;
		Rules fRules;
		uint64 fWork = 0;
		uint64 fBytes = 0;
		int32 fDepth = 0;
		std::vector<Table> fTables; // one per open table
		int32 fColumned = 0;
		uint64 fFloats = 0;
		bool fPlainText = false;
	};

} // namespace

namespace {

	// The parser's steps grow with the open elements, and for some shapes
	// (templates in divs) faster still, and it takes 20 to 40 times the
	// bytes it reads, so it is given growing prefixes of the page until one
	// passes a bound or the page ends: each prefix a quarter longer than
	// where the last one's share of the bounds says the page passes them,
	// at least twice and at most eight times the last. A page past a bound
	// is parsed no further than a little past the point where it passes it.
	const size_t kFirstPrefix = 4096;

	// The prefix parsed and walked: false when the parser ran out of
	// memory.
	bool fit_prefix(const std::string& text, size_t length, uint64 maxWork, uint64 maxBytes,
		bool collapse, std::string* fitted, PageBudget::Limit* limit, bool* rulesDropped,
		double* spent)
	{
		// The parser takes some 20 to 40 times the page's bytes.
		size_t most = PageBudget::kParseBytes
			+ (length < PageBudget::kParseBytes / 64 ? length * 64 : PageBudget::kParseBytes);
		ParseMemory memory(most);
		GumboOptions options = kGumboDefaultOptions;
		options.allocator = ParseMemory::Allocate;
		options.deallocator = ParseMemory::Free;
		options.userdata = &memory;
		// Errors are recorded as the engine's parse records them: with none
		// recorded, this parser reads a repeated attribute differently.
		if (setjmp(memory.fExhausted) != 0) {
			memory.FreeAll();
			return false;
		}
		GumboOutput* output = gumbo_parse_with_options(&options, text.data(), length);
		try {
			fitted->clear();
			fitted->reserve(length);
			Walk walk(maxWork, maxBytes, collapse, fitted);
			walk.Document(output->document->v.document);
			*limit = walk.Limit();
			*rulesDropped = walk.RulesDropped();
			*spent = walk.Spent();
		} catch (const std::bad_alloc&) {
			memory.FreeAll();
			std::string().swap(*fitted);
			return false;
		}
		return true;
	}

} // namespace

PageBudget::Limit PageBudget::Fit(std::string* text, uint64 maxWork, uint64 maxTreeBytes)
{
	std::string fitted;
	Limit limit = kWhole;
	bool rulesDropped = false;
	size_t length = text->size() < kFirstPrefix ? text->size() : kFirstPrefix;
	bool collapse = !may_keep_space(*text);
	for (;;) {
		// A prefix ends at a character's start.
		while (length < text->size() && ((unsigned char)(*text)[length] & 0xc0) == 0x80)
			length++;
		double spent = 0;
		if (!fit_prefix(*text, length, maxWork, maxTreeBytes, collapse, &fitted, &limit,
				&rulesDropped, &spent)) {
			std::string().swap(*text);
			return kNoMemory;
		}
		if (limit != kWhole || length == text->size())
			break;
		double next = spent > 1.25 / 8 ? (double)length * 1.25 / spent : (double)length * 8;
		if (next < (double)length * 2)
			next = (double)length * 2;
		length = next >= (double)text->size() ? text->size() : (size_t)next;
	}
	if (limit == kWhole && rulesDropped)
		limit = kTooManyRules;
	text->swap(fitted);
	return limit;
}

} // namespace kit
