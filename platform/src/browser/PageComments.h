// The page's comments, dropped before the engine's parser sees the text:
// they show nothing, and the parser pays a step per character for them, so
// a part that is mostly one long comment would cost seconds. The filter
// follows the HTML tokenizer far enough to be exact: a comment starts only
// in the data state (not in a tag, its quoted attribute values, a raw-text
// element or a bogus comment) and ends where the tokenizer ends it ("-->",
// "--!>", "<!-->" and "<!--->" are whole, an unclosed one runs to the end).
// Where the tree builder could read the text otherwise (script, select,
// foreign content, templates, framesets, noscript, CDATA) the rest of the
// page is passed on as it is. Inside tables a comment between two runs of
// text splits them for the parser, so there only a comment that follows a
// tag directly is dropped. Text goes in as valid UTF-8, in pieces of any
// size; the result is the same as for the whole text at once.
#ifndef KIT_BROWSER_PAGE_COMMENTS_H
#define KIT_BROWSER_PAGE_COMMENTS_H

#include <stddef.h>

#include <string>

namespace kit {

class PageComments {
public:
	// Appends to out the bytes of text that are not part of a comment.
	void Feed(const char* text, size_t length, std::string* out);
	// The page's end: bytes held back while their fate was open go out.
	void Finish(std::string* out);

	// A whole page at once.
	static std::string Drop(const std::string& text);

private:
	// The tokenizer's states this scan needs, each named for its section of
	// the HTML standard ("13.2.5 Tokenization"); the others are folded into
	// these where they cannot hold a comment.
	enum State {
		kData, // 13.2.5.1 Data state
		kTagOpen, // 13.2.5.6 Tag open state: "<" held back
		kMarkup, // 13.2.5.42 Markup declaration open state: "<!" held back
		kMarkupDash, // 13.2.5.42 still: "<!-" held back
		kCData, // 13.2.5.42 still: "<![" and more of "CDATA[" given out
		kBogus, // 13.2.5.41 Bogus comment state (a doctype too): to the next ">"
		kCommentStart, // 13.2.5.43 Comment start state
		kCommentStartDash, // 13.2.5.44 Comment start dash state
		kComment, // 13.2.5.45 Comment state
		kCommentEndDash, // 13.2.5.50 Comment end dash state
		kCommentEnd, // 13.2.5.51 Comment end state
		kCommentEndBang, // 13.2.5.52 Comment end bang state
		kEndTagOpen, // 13.2.5.7 End tag open state
		kTagName, // 13.2.5.8 Tag name state
		kBeforeAttributeName, // 13.2.5.32 Before attribute name state
		kAttributeName, // 13.2.5.33 Attribute name state
		kAfterAttributeName, // 13.2.5.34 After attribute name state
		kBeforeAttributeValue, // 13.2.5.35 Before attribute value state
		kValueDoubleQuoted, // 13.2.5.36 Attribute value (double-quoted) state
		kValueSingleQuoted, // 13.2.5.37 Attribute value (single-quoted) state
		kValueUnquoted, // 13.2.5.38 Attribute value (unquoted) state
		kAfterValueQuoted, // 13.2.5.39 After attribute value (quoted) state
		kSelfClosing, // 13.2.5.40 Self-closing start tag state
		// 13.2.5.2 RCDATA and 13.2.5.3 RAWTEXT states, with their less-than
		// sign and end tag name states (13.2.5.9 to 13.2.5.15):
		kRawText, // in a raw-text element, up to its end tag
		kRawTextLess, // "<" in it
		kRawTextEndName, // "</" and part of the element's name
		kPassOn, // the rest as it is
	};
	static const size_t kNameBytes = 10;

	void Text(const char* start, const char* end);
	void TokenEnded();
	void TagEnded();
	void StartComment(std::string* out);

	State fState = kData;
	// The start tag's name, lower-cased and cut, while it is read; then the
	// raw-text element's.
	char fName[kNameBytes + 1] = {};
	size_t fNameLength = 0;
	size_t fMatched = 0;
	bool fStartTag = false;
	bool fKeepComment = false;
	bool fTableSeen = false;
	// Text given out since the last token (tag, comment, doctype), its
	// last byte, whether it ends in what may be a character reference, and
	// whether the token was <pre> or <listing>.
	bool fTextSinceToken = false;
	char fLastText = 0;
	bool fReference = false;
	bool fAfterPre = false;
};

} // namespace kit

#endif
