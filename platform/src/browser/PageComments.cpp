#include "browser/PageComments.h"
#include "browser/PageChars.h"

#include <string.h>

namespace kit {

namespace {

	// A byte that may go on a character reference ("&amp;", "&#38;").
	bool in_reference(char c)
	{
		return is_letter(c) || (c >= '0' && c <= '9') || c == '#';
	}

	char lower(char c)
	{
		return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
	}

	// Their text runs unparsed to their end tag.
	const char* const kRawTextNames[] = {"style", "textarea", "title", "xmp", "iframe", "noembed",
		"noframes", NULL};
	// After these the tree builder may read the bytes otherwise than the
	// tokenizer's states below tell (scripts' escapes, tags ignored in a
	// select, foreign content, templates, framesets, the scripting flag),
	// or they are text to the end.
	const char* const kPassOnNames[] = {"script", "select", "svg", "math", "template", "frameset",
		"noscript", "plaintext", NULL};

	bool is_one_of(const char* name, size_t length, const char* const* list)
	{
		for (; *list != NULL; list++) {
			if (strlen(*list) == length && memcmp(*list, name, length) == 0)
				return true;
		}
		return false;
	}

} // namespace

std::string PageComments::Drop(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	PageComments comments;
	comments.Feed(text.data(), text.size(), &out);
	comments.Finish(&out);
	return out;
}

void PageComments::StartComment(std::string* out)
{
	// In a table the parser hands the text before a comment on as one run
	// (whitespace stays in the table, other text goes before it), so a
	// comment between two runs is kept there.
	fKeepComment = fTableSeen && fTextSinceToken;
	// Nor may the text on either side of a comment join: "<" and "cript>"
	// would make a tag, "&am" and "p;" a reference, CR and LF one line end,
	// and the line end that follows <pre> is dropped only when it comes
	// first.
	if (fLastText == '<' || fLastText == '\r' || fReference || fAfterPre)
		fKeepComment = true;
	if (fKeepComment)
		out->append("<!--");
	fState = kCommentStart;
}

void PageComments::TokenEnded()
{
	fTextSinceToken = false;
	fLastText = 0;
	fReference = false;
	fAfterPre = false;
	fState = kData;
}

void PageComments::TagEnded()
{
	TokenEnded();
	if (!fStartTag)
		return;
	if ((fNameLength == 3 && memcmp(fName, "pre", 3) == 0)
		|| (fNameLength == 7 && memcmp(fName, "listing", 7) == 0))
		fAfterPre = true;
	if (fNameLength == 5 && memcmp(fName, "table", 5) == 0)
		fTableSeen = true;
	else if (is_one_of(fName, fNameLength, kRawTextNames))
		fState = kRawText;
	else if (is_one_of(fName, fNameLength, kPassOnNames))
		fState = kPassOn;
}

void PageComments::Text(const char* start, const char* end)
{
	fTextSinceToken = true;
	fAfterPre = false;
	fLastText = end[-1];
	const char* p = end;
	while (p > start && in_reference(p[-1]))
		p--;
	if (p > start)
		fReference = p[-1] == '&';
}

void PageComments::Feed(const char* text, size_t length, std::string* out)
{
	const char* p = text;
	const char* end = text + length;
	while (p < end) {
		char c = *p;
		switch (fState) {
		case kPassOn:
			out->append(p, end - p);
			return;

		case kData: {
			const char* lt = (const char*)memchr(p, '<', end - p);
			const char* stop = lt != NULL ? lt : end;
			if (stop > p) {
				out->append(p, stop - p);
				Text(p, stop);
			}
			if (lt == NULL)
				return;
			p = lt + 1;
			fState = kTagOpen;
			break;
		}
		case kTagOpen:
			if (c == '!') {
				p++;
				fState = kMarkup;
			} else if (c == '/') {
				p++;
				out->append("</");
				fState = kEndTagOpen;
			} else if (is_letter(c)) {
				out->push_back('<');
				fStartTag = true;
				fNameLength = 0;
				fState = kTagName;
			} else if (c == '?') {
				out->push_back('<');
				fState = kBogus;
			} else {
				static const char kLess[] = "<";
				out->push_back('<');
				Text(kLess, kLess + 1); // the "<" held back was text
				fState = kData;
			}
			break;
		case kMarkup:
			if (c == '-') {
				p++;
				fState = kMarkupDash;
				break;
			}
			out->append("<!");
			if (c == '[') {
				// "<![CDATA[" ends at "]]>" in foreign content, at ">" in HTML.
				p++;
				out->push_back(c);
				fMatched = 1;
				fState = kCData;
			} else {
				fState = kBogus; // a doctype also ends at the first ">"
			}
			break;
		case kMarkupDash:
			if (c == '-') {
				p++;
				StartComment(out);
			} else {
				out->append("<!-");
				fState = kBogus;
			}
			break;
		case kCData:
			if (c != "[CDATA["[fMatched]) {
				fState = kBogus;
				break;
			}
			p++;
			out->push_back(c);
			if (++fMatched == 7)
				fState = kPassOn;
			break;
		case kBogus: {
			const char* gt = (const char*)memchr(p, '>', end - p);
			const char* stop = gt != NULL ? gt + 1 : end;
			out->append(p, stop - p);
			p = stop;
			if (gt != NULL)
				TokenEnded();
			break;
		}

		case kCommentStart:
		case kCommentStartDash:
		case kCommentEndDash:
		case kCommentEnd:
		case kCommentEndBang: {
			// kComment here: the byte is read again in the comment's text.
			State next = kComment;
			if (c == '-')
				next = fState == kCommentStart  ? kCommentStartDash
					: fState == kCommentEndBang ? kCommentEndDash
												: kCommentEnd;
			else if (c == '>' && fState != kCommentEndDash)
				next = kData;
			else if (c == '!' && fState == kCommentEnd)
				next = kCommentEndBang;
			if (next == kComment) {
				fState = kComment;
				break;
			}
			p++;
			fState = next;
			if (fKeepComment) {
				out->push_back(c);
				if (next == kData)
					TokenEnded();
			}
			break;
		}
		case kComment: {
			const char* dash = (const char*)memchr(p, '-', end - p);
			const char* stop = dash != NULL ? dash + 1 : end;
			if (fKeepComment)
				out->append(p, stop - p);
			p = stop;
			if (dash != NULL)
				fState = kCommentEndDash;
			break;
		}

		case kEndTagOpen:
			if (is_letter(c)) {
				fStartTag = false;
				fState = kTagName;
			} else if (c == '>') {
				p++; // "</>" is no token at all, but it ends a reference
				out->push_back(c);
				// and the engine's parser reads a tag right after it as
				// text: a comment between them stays, as after a "<".
				fLastText = '<';
				fReference = false;
				fState = kData;
			} else {
				fState = kBogus;
			}
			break;
		case kTagName:
			p++;
			out->push_back(c);
			if (is_space(c))
				fState = kBeforeAttributeName;
			else if (c == '/')
				fState = kSelfClosing;
			else if (c == '>')
				TagEnded();
			else if (fNameLength < kNameBytes)
				fName[fNameLength++] = lower(c);
			else
				fNameLength = kNameBytes + 1; // no name of the lists
			break;
		case kBeforeAttributeName:
			if (c == '/' || c == '>') {
				fState = kAfterAttributeName;
				break;
			}
			p++;
			out->push_back(c);
			if (!is_space(c))
				fState = kAttributeName; // "=" too starts a name here
			break;
		case kAttributeName:
			if (is_space(c) || c == '/' || c == '>') {
				fState = kAfterAttributeName;
				break;
			}
			p++;
			out->push_back(c);
			if (c == '=')
				fState = kBeforeAttributeValue;
			break;
		case kAfterAttributeName:
			if (!is_space(c) && c != '/' && c != '=' && c != '>') {
				fState = kAttributeName;
				break;
			}
			p++;
			out->push_back(c);
			if (c == '/')
				fState = kSelfClosing;
			else if (c == '=')
				fState = kBeforeAttributeValue;
			else if (c == '>')
				TagEnded();
			break;
		case kBeforeAttributeValue:
			if (!is_space(c) && c != '"' && c != '\'' && c != '>') {
				fState = kValueUnquoted;
				break;
			}
			p++;
			out->push_back(c);
			if (c == '"')
				fState = kValueDoubleQuoted;
			else if (c == '\'')
				fState = kValueSingleQuoted;
			else if (c == '>')
				TagEnded();
			break;
		case kValueDoubleQuoted:
		case kValueSingleQuoted: {
			char quote = fState == kValueDoubleQuoted ? '"' : '\'';
			const char* close = (const char*)memchr(p, quote, end - p);
			const char* stop = close != NULL ? close + 1 : end;
			out->append(p, stop - p);
			p = stop;
			if (close != NULL)
				fState = kAfterValueQuoted;
			break;
		}
		case kValueUnquoted:
			p++;
			out->push_back(c);
			if (is_space(c))
				fState = kBeforeAttributeName;
			else if (c == '>')
				TagEnded();
			break;
		case kAfterValueQuoted:
			if (!is_space(c) && c != '/' && c != '>') {
				fState = kBeforeAttributeName;
				break;
			}
			p++;
			out->push_back(c);
			if (is_space(c))
				fState = kBeforeAttributeName;
			else if (c == '/')
				fState = kSelfClosing;
			else
				TagEnded();
			break;
		case kSelfClosing:
			if (c != '>') {
				fState = kBeforeAttributeName;
				break;
			}
			p++;
			out->push_back(c);
			TagEnded();
			break;

		case kRawText: {
			const char* lt = (const char*)memchr(p, '<', end - p);
			const char* stop = lt != NULL ? lt + 1 : end;
			out->append(p, stop - p);
			p = stop;
			if (lt != NULL)
				fState = kRawTextLess;
			break;
		}
		case kRawTextLess:
			if (c != '/') {
				fState = kRawText;
				break;
			}
			p++;
			out->push_back(c);
			fMatched = 0;
			fState = kRawTextEndName;
			break;
		case kRawTextEndName:
			if (fMatched < fNameLength) {
				if (lower(c) != fName[fMatched] || !is_letter(c)) {
					fState = kRawText;
					break;
				}
				fMatched++;
			} else if (is_space(c) || c == '/' || c == '>') {
				fStartTag = false;
				fState = c == '/' ? kSelfClosing : kBeforeAttributeName;
				if (c == '>')
					TagEnded();
			} else {
				fState = kRawText;
				break;
			}
			p++;
			out->push_back(c);
			break;
		}
	}
}

void PageComments::Finish(std::string* out)
{
	if (fState == kTagOpen)
		out->append("<");
	else if (fState == kMarkup)
		out->append("<!");
	else if (fState == kMarkupDash)
		out->append("<!-");
	fState = kData;
}

} // namespace kit
