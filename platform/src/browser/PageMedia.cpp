/*
 * Decides the media queries of a page for a view of a given size and writes the answers into the
 * page's text. The constructor records where each list of an @media rule or media attribute
 * stands, together with its text; Evaluate gives one answer for each, in the same order; and Apply
 * puts a constant in each list's place. Matches does the deciding: it cuts a list into tokens,
 * splits them at the outer commas and gives each query to a Parser, which looks its features up in
 * one table. What is not understood stays unknown through "not", "and" and "or", and counts as not
 * matching at the end.
 */
#include "browser/PageMedia.h"

#include "browser/PageStyleText.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace kit {

namespace {

	// A query's value has a third state: what the page asks about is not
	// known. It counts as false at the end, and "not" keeps it unknown.
	enum Truth { kFalse, kTrue, kUnknown };

	Truth negate(Truth value)
	{
		return value == kUnknown ? kUnknown : (value == kTrue ? kFalse : kTrue);
	}

	// One false side settles it even when the other is unknown; two sides that are true or unknown
	// give true only when both are true.
	Truth both(Truth a, Truth b)
	{
		if (a == kFalse || b == kFalse)
			return kFalse;
		return a == kTrue && b == kTrue ? kTrue : kUnknown;
	}

	// The mirror of both(): one true side is enough, so "(unheard-of) or (color)" still holds.
	Truth either(Truth a, Truth b)
	{
		if (a == kTrue || b == kTrue)
			return kTrue;
		return a == kFalse && b == kFalse ? kFalse : kUnknown;
	}

	struct Token {
		// The "(" of a function is part of its token and no delimiter follows for it, so whatever
		// counts brackets has to count a kFunction as an opening one.
		enum Kind { kIdent, kNumber, kFunction, kDelim, kEnd } kind;
		std::string text; // an identifier, a function's name, a number's unit, a delimiter
		double number = 0;
	};

	bool ident_char(unsigned char c)
	{
		return isalnum(c) || c == '-' || c == '_' || c >= 0x80;
	}

	// The query list's tokens, in lower case; false on a character no
	// query has.
	bool tokenize(const std::string& text, std::vector<Token>* tokens)
	{
		size_t i = 0, n = text.size();
		while (i < n) {
			unsigned char c = text[i];
			if (isspace(c)) {
				i++;
				continue;
			}
			Token token;
			// A sign belongs to a number only when a digit, or a point and a digit, follows;
			// otherwise "-" begins a name such as "-webkit-device-pixel-ratio".
			bool sign = (c == '-' || c == '+') && i + 1 < n
				&& (isdigit((unsigned char)text[i + 1])
					|| (text[i + 1] == '.' && i + 2 < n && isdigit((unsigned char)text[i + 2])));
			if (isdigit(c) || sign
				|| (c == '.' && i + 1 < n && isdigit((unsigned char)text[i + 1]))) {
				char* end;
				std::string rest = text.substr(i, 32);
				token.kind = Token::kNumber;
				// The "e" of "16em" is not taken for an exponent, as no digits follow it, so the
				// number is 16 and the unit "em". The copy limits how much of the text one number
				// may take.
				token.number = strtod(rest.c_str(), &end);
				if (end == rest.c_str())
					return false;
				i += end - rest.c_str();
				while (i < n && (isalpha((unsigned char)text[i]) || text[i] == '%'))
					token.text += tolower((unsigned char)text[i++]);
			} else if (ident_char(c) && !isdigit(c)) {
				token.kind = Token::kIdent;
				while (i < n && ident_char((unsigned char)text[i]))
					token.text += tolower((unsigned char)text[i++]);
				// A word with the bracket right after it is a function, as in CSS: "screen
				// and(color)" has no "and" to join with, and the query fails.
				if (i < n && text[i] == '(') {
					token.kind = Token::kFunction;
					i++;
				}
			} else if (strchr("():,/<>=", c) != NULL) {
				token.kind = Token::kDelim;
				token.text = (char)c;
				i++;
				if ((c == '<' || c == '>') && i < n && text[i] == '=') {
					token.text += '=';
					i++;
				}
			} else
				return false;
			tokens->push_back(token);
		}
		return true;
	}

	struct View {
		double width;
		double height;
	};

	// A length in CSS pixels; false for what is no length.
	bool to_pixels(const Token& token, const View& view, double* pixels)
	{
		if (token.kind != Token::kNumber)
			return false;
		static const struct {
			const char* unit;
			double pixels;
		} kUnits[] = {{"px", 1}, {"em", 16}, {"rem", 16}, {"ex", 8}, {"ch", 8}, {"pt", 96.0 / 72},
			{"pc", 16}, {"in", 96}, {"cm", 96 / 2.54}, {"mm", 96 / 25.4}, {"q", 96 / 101.6}};
		// Zero is the one length that needs no unit: "min-width: 0" is understood, while
		// "min-width: 600" is not a length and leaves the feature unknown.
		if (token.text.empty()) {
			*pixels = 0;
			return token.number == 0;
		}
		for (const auto& unit : kUnits) {
			if (token.text == unit.unit) {
				*pixels = token.number * unit.pixels;
				return true;
			}
		}
		// Taken from the view itself: 50vw in a view 600 wide is 300 pixels.
		if (token.text == "vw" || token.text == "vh") {
			*pixels = token.number * (token.text == "vw" ? view.width : view.height) / 100;
			return true;
		}
		return false;
	}

	// A resolution in dots per CSS pixel.
	bool to_dppx(const Token& token, double* dppx)
	{
		if (token.kind != Token::kNumber || token.number < 0)
			return false;
		// There are 96 dots to the inch at one dot per CSS pixel, so 144dpi is 1.5.
		if (token.text == "dppx" || token.text == "x")
			*dppx = token.number;
		else if (token.text == "dpi")
			*dppx = token.number / 96;
		else if (token.text == "dpcm")
			*dppx = token.number * 2.54 / 96;
		else
			return false;
		return true;
	}

	// What the view is, feature by feature.
	enum ValueKind { kLength, kRatio, kResolution, kInteger, kKeyword };
	// A range feature may be asked with "min-", "max-" and comparisons, the others only by name or
	// for one value. A keyword feature needs at least two words in its list, since keyword_value
	// cuts the first off at the ';'. Only orientation has no list, and both keyword functions
	// answer for it before they read one.
	struct Feature {
		const char* name;
		ValueKind kind;
		bool range;
		const char* keywords; // the known values, ';' between; the first is the view's
	};
	const Feature kFeatures[] = {
		{"width", kLength, true, NULL},
		{"height", kLength, true, NULL},
		{"device-width", kLength, true, NULL},
		{"device-height", kLength, true, NULL},
		{"aspect-ratio", kRatio, true, NULL},
		{"device-aspect-ratio", kRatio, true, NULL},
		{"resolution", kResolution, true, NULL},
		{"-webkit-device-pixel-ratio", kInteger, true, NULL},
		{"color", kInteger, true, NULL},
		{"color-index", kInteger, true, NULL},
		{"monochrome", kInteger, true, NULL},
		{"grid", kInteger, false, NULL},
		{"orientation", kKeyword, false, NULL}, // portrait or landscape, from the size
		{"prefers-color-scheme", kKeyword, false, "light;dark"},
		{"prefers-reduced-motion", kKeyword, false, "no-preference;reduce"},
		{"prefers-reduced-transparency", kKeyword, false, "no-preference;reduce"},
		{"prefers-contrast", kKeyword, false, "no-preference;more;less;custom"},
		{"forced-colors", kKeyword, false, "none;active"},
		{"inverted-colors", kKeyword, false, "none;inverted"},
		{"hover", kKeyword, false, "hover;none"},
		{"any-hover", kKeyword, false, "hover;none"},
		{"pointer", kKeyword, false, "fine;coarse;none"},
		{"any-pointer", kKeyword, false, "fine;coarse;none"},
		{"scripting", kKeyword, false, "none;initial-only;enabled"},
		{"update", kKeyword, false, "fast;slow;none"},
		{"overflow-block", kKeyword, false, "scroll;none;paged"},
		{"overflow-inline", kKeyword, false, "scroll;none"},
		{"display-mode", kKeyword, false, "browser;fullscreen;standalone;minimal-ui"},
		{"color-gamut", kKeyword, false, "srgb;p3;rec2020"},
		{"dynamic-range", kKeyword, false, "standard;high"},
		{"video-dynamic-range", kKeyword, false, "standard;high"},
	};

	const Feature* find_feature(const std::string& name)
	{
		for (const Feature& feature : kFeatures) {
			if (name == feature.name)
				return &feature;
		}
		return NULL;
	}

	// The device is taken to be as large as the view, with one dot per CSS pixel. Features not
	// named here are 0, so "(monochrome)" and "(grid)" are false while "(color)" is true. A view
	// without height has an infinite ratio, not a division by zero.
	double feature_value(const Feature& feature, const View& view)
	{
		const std::string name = feature.name;
		if (name == "width" || name == "device-width")
			return view.width;
		if (name == "height" || name == "device-height")
			return view.height;
		if (name == "aspect-ratio" || name == "device-aspect-ratio")
			return view.height > 0 ? view.width / view.height : INFINITY;
		if (name == "resolution" || name == "-webkit-device-pixel-ratio")
			return 1;
		if (name == "color")
			return 8;
		return 0;
	}

	std::string keyword_value(const Feature& feature, const View& view)
	{
		if (strcmp(feature.name, "orientation") == 0)
			return view.height >= view.width ? "portrait" : "landscape";
		const char* semicolon = strchr(feature.keywords, ';');
		return std::string(feature.keywords, semicolon - feature.keywords);
	}

	bool known_keyword(const Feature& feature, const std::string& word)
	{
		if (strcmp(feature.name, "orientation") == 0)
			return word == "portrait" || word == "landscape";
		std::string list = std::string(";") + feature.keywords + ";";
		return list.find(";" + word + ";") != std::string::npos;
	}

	bool compare(double x, const std::string& op, double value)
	{
		// Lengths that went through a unit may be off in their last digits: 2.54cm has to equal 96
		// pixels. "<" and ">" leave out what counts as equal, so "<" and ">=" never both hold.
		const double epsilon = 1e-6;
		bool equal = fabs(x - value) < epsilon;
		if (op == "=")
			return equal;
		if (op == "<")
			return x < value && !equal;
		if (op == "<=")
			return x < value || equal;
		if (op == ">")
			return x > value && !equal;
		return x > value || equal; // ">="
	}

	// Works on the tokens from begin up to end without copying them, so the vector must outlive
	// it. Brackets are parsed by a second Parser on the same tokens, bounded by the closing one,
	// which keeps it from reading past its block.
	class Parser {
	public:
		Parser(const std::vector<Token>& tokens, size_t begin, size_t end, const View& view)
			: fTokens(tokens), fAt(begin), fEnd(end), fView(view)
		{
		}

		// <media-query>: false when it does not parse.
		Truth Query()
		{
			size_t start = fAt;
			Truth result;
			// A query may be a bare condition or begin with a media type, and "not" can start
			// either. The condition is tried first and has to use up every token; for "not screen"
			// it fails after passing "not", so fAt is set back.
			if (Condition(true, &result) && fAt == fEnd)
				return result;
			fAt = start;
			bool inverted = false;
			if (IsIdent("not")) {
				inverted = true;
				fAt++;
			} else if (IsIdent("only"))
				fAt++;
			if (fAt >= fEnd || fTokens[fAt].kind != Token::kIdent)
				return kFalse;
			const std::string& type = fTokens[fAt++].text;
			// Such a query is malformed and fails as a whole: the return comes before the "not" is
			// applied, which would otherwise turn the failure into a match.
			if (type == "not" || type == "only" || type == "and" || type == "or")
				return kFalse;
			// Only the view's own types match; the old and unknown ones none.
			result = type == "all" || type == "screen" ? kTrue : kFalse;
			if (IsIdent("and")) {
				fAt++;
				Truth condition;
				// After a type "or" is not allowed: in "screen and (color) or (grid)" the
				// condition stops at "or", and the tokens left over make the query fail.
				if (!Condition(false, &condition))
					return kFalse;
				result = both(result, condition);
			}
			if (fAt != fEnd)
				return kFalse;
			// "not" covers the type and its condition together: "not screen and (min-width:
			// 700px)" at 600 pixels is not (true and false), so it holds.
			return inverted ? negate(result) : result;
		}

	private:
		bool IsIdent(const char* word) const
		{
			return fAt < fEnd && fTokens[fAt].kind == Token::kIdent && fTokens[fAt].text == word;
		}
		bool IsDelim(const char* delim) const
		{
			return fAt < fEnd && fTokens[fAt].kind == Token::kDelim && fTokens[fAt].text == delim;
		}

		// Past the ")" that closes the block opened just before fAt; false
		// when the block is not closed.
		bool SkipBlock(size_t* close)
		{
			int depth = 1;
			for (size_t i = fAt; i < fEnd; i++) {
				const Token& t = fTokens[i];
				if (t.kind == Token::kFunction || (t.kind == Token::kDelim && t.text == "("))
					depth++;
				else if (t.kind == Token::kDelim && t.text == ")" && --depth == 0) {
					*close = i;
					return true;
				}
			}
			return false;
		}

		// <media-condition> or, without "or", <media-condition-without-or>.
		bool Condition(bool orAllowed, Truth* result)
		{
			if (IsIdent("not")) {
				fAt++;
				Truth inner;
				if (!InParens(&inner))
					return false;
				*result = negate(inner);
				return true;
			}
			if (!InParens(result))
				return false;
			const char* joiner = NULL;
			while (IsIdent("and") || (orAllowed && IsIdent("or"))) {
				const char* word = fTokens[fAt].text == "and" ? "and" : "or";
				if (joiner != NULL && strcmp(joiner, word) != 0)
					return false; // "and" and "or" are never mixed unbracketed
				joiner = word;
				fAt++;
				Truth next;
				if (!InParens(&next))
					return false;
				*result = strcmp(word, "and") == 0 ? both(*result, next) : either(*result, next);
			}
			return true;
		}

		// <media-in-parens>: a bracketed condition, a feature, or anything
		// else bracketed, which is unknown.
		bool InParens(Truth* result)
		{
			if (fAt >= fEnd)
				return false;
			bool function = fTokens[fAt].kind == Token::kFunction;
			if (!function && !IsDelim("("))
				return false;
			fAt++;
			size_t close;
			if (!SkipBlock(&close))
				return false;
			*result = kUnknown;
			if (!function) {
				Parser inner(fTokens, fAt, close, fView);
				Truth value;
				// The content is tried as a condition first, as in "((color) and (hover))", and
				// read as a feature only when that does not fit exactly. Content that fits neither
				// makes just this operand unknown, since fAt moves past the block in any case and
				// the rest of the query is still read.
				if (inner.Condition(true, &value) && inner.fAt == close)
					*result = value;
				else
					*result = FeatureIn(fAt, close);
			}
			fAt = close + 1;
			return true;
		}

		// A value: a number with its unit, a ratio, or a word.
		bool Value(size_t* at, size_t end, std::vector<Token>* value) const
		{
			if (*at >= end)
				return false;
			const Token& first = fTokens[*at];
			if (first.kind != Token::kNumber && first.kind != Token::kIdent)
				return false;
			value->push_back(first);
			(*at)++;
			// Two numbers around a "/" are one value, a ratio such as 16/9. The first must have no
			// unit, and the value then holds two tokens; callers check the size where one is
			// expected.
			if (first.kind == Token::kNumber && first.text.empty() && *at + 1 < end
				&& fTokens[*at].kind == Token::kDelim && fTokens[*at].text == "/"
				&& fTokens[*at + 1].kind == Token::kNumber) {
				value->push_back(fTokens[*at + 1]);
				*at += 2;
			}
			return true;
		}

		static bool IsComparison(const Token& t)
		{
			return t.kind == Token::kDelim
				&& (t.text == "<" || t.text == "<=" || t.text == ">" || t.text == ">="
					|| t.text == "=");
		}

		// The feature between the brackets, in any of its forms.
		Truth FeatureIn(size_t at, size_t end) const
		{
			if (at >= end)
				return kUnknown;
			const Token& first = fTokens[at];
			if (first.kind == Token::kIdent && at + 1 == end)
				return Boolean(first.text);
			if (first.kind == Token::kIdent && at + 1 < end && fTokens[at + 1].kind == Token::kDelim
				&& fTokens[at + 1].text == ":") {
				size_t v = at + 2;
				std::vector<Token> value;
				if (!Value(&v, end, &value) || v != end)
					return kUnknown;
				return Plain(first.text, value);
			}
			// Ranges: "name op value", "value op name", "value op name op value".
			if (first.kind == Token::kIdent && find_feature(first.text) != NULL && at + 1 < end
				&& IsComparison(fTokens[at + 1])) {
				size_t v = at + 2;
				std::vector<Token> value;
				if (!Value(&v, end, &value) || v != end)
					return kUnknown;
				return Range(first.text, fTokens[at + 1].text, value, false);
			}
			size_t v = at;
			std::vector<Token> low;
			if (!Value(&v, end, &low) || v + 1 >= end || !IsComparison(fTokens[v])
				|| fTokens[v + 1].kind != Token::kIdent)
				return kUnknown;
			std::string op = fTokens[v].text;
			std::string name = fTokens[v + 1].text;
			v += 2;
			Truth result = Range(name, op, low, true);
			if (v == end)
				return result;
			std::string op2 = fTokens[v].text;
			std::vector<Token> high;
			size_t w = v + 1;
			// Both comparisons must point the same way, and neither may be "=". "400px < width <=
			// 700px" at 600 pixels asks 400 < 600 and then 600 <= 700, and holds; "400px < width >
			// 300px" is unknown.
			if (!IsComparison(fTokens[v]) || !Value(&w, end, &high) || w != end
				|| (op[0] == '<') != (op2[0] == '<') || op == "=" || op2 == "=")
				return kUnknown;
			return both(result, Range(name, op2, high, false));
		}

		// A number of the feature's kind, from a value.
		bool Number(const Feature& feature, const std::vector<Token>& value, double* number) const
		{
			switch (feature.kind) {
			case kLength:
				return value.size() == 1 && to_pixels(value[0], fView, number);
			case kResolution:
				return value.size() == 1 && to_dppx(value[0], number);
			case kRatio:
				// A single number is a ratio to one, so "2" is 2/1. The first token can be read
				// without a check, as Value has put one in whenever it succeeded. A second number
				// of zero gives an infinite ratio.
				if (value[0].kind != Token::kNumber || !value[0].text.empty()
					|| value[0].number < 0)
					return false;
				*number = value[0].number;
				if (value.size() == 2) {
					if (value[1].number < 0 || !value[1].text.empty())
						return false;
					*number = value[1].number > 0 ? value[0].number / value[1].number : INFINITY;
				}
				return true;
			// Fractions are taken too, which "-webkit-device-pixel-ratio: 1.5" needs; only a unit
			// is refused.
			case kInteger:
				if (value.size() != 1 || value[0].kind != Token::kNumber || !value[0].text.empty())
					return false;
				*number = value[0].number;
				return true;
			default:
				return false;
			}
		}

		Truth Boolean(const std::string& name) const
		{
			const Feature* feature = find_feature(name);
			if (feature == NULL)
				return kUnknown;
			if (feature->kind == kKeyword) {
				std::string word = keyword_value(*feature, fView);
				// A name alone asks whether there is anything of the kind, so the words for
				// nothing are false: "(hover)" holds, and "(prefers-reduced-motion)" does not, its
				// value being "no-preference".
				return word != "none" && word != "no-preference" ? kTrue : kFalse;
			}
			return feature_value(*feature, fView) != 0 ? kTrue : kFalse;
		}

		Truth Plain(const std::string& fullName, const std::vector<Token>& value) const
		{
			std::string name = fullName, op = "=";
			// The old prefixed ratio keeps its prefix before "min-" and "max-".
			if (name == "-webkit-min-device-pixel-ratio"
				|| name == "-webkit-max-device-pixel-ratio") {
				op = name[9] == 'i' ? ">=" : "<=";
				name = "-webkit-device-pixel-ratio";
			} else if (name.compare(0, 4, "min-") == 0 || name.compare(0, 4, "max-") == 0) {
				// The second letter tells "min-" from "max-": "min-width: 480px" becomes width >=
				// 480.
				op = name[1] == 'i' ? ">=" : "<=";
				name = name.substr(4);
			}
			const Feature* feature = find_feature(name);
			if (feature == NULL || (op != "=" && !feature->range))
				return kUnknown;
			if (feature->kind == kKeyword) {
				// A word the feature does not have is unknown rather than false, so "not (hover:
				// sometimes)" does not hold either.
				if (value.size() != 1 || value[0].kind != Token::kIdent
					|| !known_keyword(*feature, value[0].text))
					return kUnknown;
				return value[0].text == keyword_value(*feature, fView) ? kTrue : kFalse;
			}
			double number;
			if (!Number(*feature, value, &number))
				return kUnknown;
			return compare(feature_value(*feature, fView), op, number) ? kTrue : kFalse;
		}

		// "name op value", or with valueFirst "value op name".
		Truth Range(const std::string& name, const std::string& op, const std::vector<Token>& value,
			bool valueFirst) const
		{
			const Feature* feature = find_feature(name);
			double number;
			if (feature == NULL || !feature->range || !Number(*feature, value, &number))
				return kUnknown;
			double x = feature_value(*feature, fView);
			// The sides keep the order they were written in: "400px < width" compares 400 with the
			// width, not the width with 400.
			bool holds = valueFirst ? compare(number, op, x) : compare(x, op, number);
			return holds ? kTrue : kFalse;
		}

		const std::vector<Token>& fTokens;
		size_t fAt;
		size_t fEnd;
		View fView;
	};

} // namespace

PageMedia::PageMedia(const std::string& page)
{
	for (const PageStyleText::Span& span : PageStyleText::Find(page)) {
		if (span.kind == PageStyleText::kMediaAttribute) {
			// fLists and fTexts grow together, and Evaluate's answers follow the same index, so an
			// entry in one without the other would give lists each other's answers.
			fLists.push_back({span.start, span.length, true});
			fTexts.push_back(page.substr(span.start, span.length));
		}
		if (span.kind != PageStyleText::kSheet)
			continue;
		size_t i = span.start, end = span.start + span.length;
		while (i < end) {
			// Strings and comments are passed over whole, so an "@media" written inside one is not
			// taken for a rule.
			size_t skipped = PageStyleText::SkipQuoted(page, i, end);
			if (skipped != i) {
				i = skipped;
				continue;
			}
			if (page[i] != '@' || end - i < 6 || strncasecmp(page.c_str() + i + 1, "media", 5) != 0
				|| (i + 6 < end && (isalnum((unsigned char)page[i + 6]) || page[i + 6] == '-'))) {
				i++;
				continue;
			}
			// The list runs to the rule's block; comments in it are no part.
			i += 6;
			size_t start = i;
			std::string list;
			while (i < end && page[i] != '{' && page[i] != ';') {
				size_t past = PageStyleText::SkipQuoted(page, i, end);
				if (past != i && page[i] == '/') {
					list += ' ';
					i = past;
				} else if (past != i) {
					list.append(page, i, past - i);
					i = past;
				} else
					list += page[i++];
			}
			// A list that ends at ";" has no block and is left as it stands. The scan goes on
			// inside the block, so nested @media rules get entries of their own.
			if (i < end && page[i] == '{') {
				fLists.push_back({start, i - start, false});
				fTexts.push_back(list);
			}
		}
	}
}

std::vector<bool> PageMedia::Evaluate(int width, int height) const
{
	std::vector<bool> results;
	results.reserve(fTexts.size());
	for (const std::string& text : fTexts)
		results.push_back(Matches(text, width, height));
	return results;
}

// The places are offsets into the text the constructor was given, so page must be that same text,
// and they must be in rising order, as each copy starts where the last list ended. Lists beyond
// the end of results stay as written.
std::string PageMedia::Apply(const std::string& page, const std::vector<bool>& results) const
{
	std::string out;
	out.reserve(page.size() + fLists.size() * 8);
	size_t at = 0;
	for (size_t i = 0; i < fLists.size() && i < results.size(); i++) {
		out.append(page, at, fLists[i].start - at);
		// One word in an attribute, which may be unquoted; "print" is a
		// type the engine reads and never matches.
		if (fLists[i].attribute)
			out += results[i] ? "all" : "print";
		else
			out += results[i] ? " all " : " not all ";
		at = fLists[i].start + fLists[i].length;
	}
	out.append(page, at, std::string::npos);
	return out;
}

bool PageMedia::Matches(const std::string& list, int width, int height)
{
	std::vector<Token> tokens;
	if (!tokenize(list, &tokens))
		return false;
	// An empty list holds; a list holds when one of its queries does.
	if (tokens.empty())
		return true;
	View view = {(double)width, (double)height};
	size_t start = 0;
	int depth = 0;
	// The pass at tokens.size() stands for a comma after the last query. A comma inside brackets
	// does not split, and one after a stray ")" still does, as the depth is then below zero. An
	// empty query, as after a trailing comma, does not match.
	for (size_t i = 0; i <= tokens.size(); i++) {
		if (i < tokens.size()) {
			const Token& t = tokens[i];
			if (t.kind == Token::kFunction || (t.kind == Token::kDelim && t.text == "("))
				depth++;
			else if (t.kind == Token::kDelim && t.text == ")")
				depth--;
			if (!(t.kind == Token::kDelim && t.text == "," && depth <= 0))
				continue;
		}
		if (Parser(tokens, start, i, view).Query() == kTrue)
			return true;
		start = i + 1;
		depth = 0;
	}
	return false;
}

} // namespace kit
