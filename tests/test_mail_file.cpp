// The host's reading of mail files: message shapes as they arrive, read
// with GMime, and the part the host hands to the add-on.
#include <gtest/gtest.h>

#include <gumbo.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "host/header_bounds.h"
#include "host/mail_file.h"
#include "tests/support/test_env.h"

namespace {

// All that one call of read_message gives back, plus the types it put to the accept callback, so
// that the tests can check what the host asked for as well as what it returned.
struct Read {
	bool read = false;
	bool found = false;
	mailfile::Headers headers;
	mailfile::Part part;
	std::vector<std::string> asked;
	// Built from the range of bytes, so a NUL inside the part doesn't cut it short.
	std::string body() const { return std::string(part.bytes.begin(), part.bytes.end()); }
};

Read read(const std::string& message)
{
	Read result;
	std::vector<char> bytes(message.begin(), message.end());
	// The callback stands for the add-on's answer: it notes every type it is asked about, then
	// takes HTML only. Comparing the first 9 characters also lets a type with parameters after it
	// through.
	auto accept = [&result](const std::string& type) {
		result.asked.push_back(type);
		return type.compare(0, 9, "text/html") == 0;
	};
	result.read = mailfile::read_message("test", "message", bytes, accept, &result.headers,
		&result.part, &result.found);
	return result;
}

// The UTF-8 byte order mark, 3 bytes. The expected bodies have it where the host converted the
// text from a charset it knew, or made the page itself; HTML without a declared charset is
// expected without it.
const char kBOM[] = "\xef\xbb\xbf";

// The text a reader sees of a page, as the engine's parser reads it: no
// comments, style sheets, titles, scripts or hidden elements.
void visible_text(const GumboNode* node, std::string* out)
{
	// Whitespace between elements is a node type of its own and is kept, so words in neighbouring
	// elements don't run together.
	if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
		out->append(node->v.text.text);
		return;
	}
	// Comments end here, which is how text swallowed by an open comment goes missing from the
	// result.
	if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT)
		return;
	// v is a union, so the document's list is only a starting value, replaced below when the node
	// is an element.
	const GumboVector* children = &node->v.document.children;
	if (node->type == GUMBO_NODE_ELEMENT) {
		const GumboElement& element = node->v.element;
		// Nothing under these tags is collected, whatever is nested in them, so text that an
		// unclosed style, title or textarea has swallowed is lost to the caller too.
		switch (element.tag) {
		case GUMBO_TAG_STYLE:
		case GUMBO_TAG_SCRIPT:
		case GUMBO_TAG_TITLE:
		case GUMBO_TAG_TEXTAREA:
		case GUMBO_TAG_HEAD:
			return;
		default:
			break;
		}
		// NULL when the element has no style attribute. The test is for the exact characters,
		// without a space after the colon.
		const GumboAttribute* style = gumbo_get_attribute(&element.attributes, "style");
		if (style != NULL && strstr(style->value, "display:none") != NULL)
			return;
		children = &element.children;
	}
	// Depth first in the order of the page, so positions in the result can be compared to tell
	// what comes first.
	for (unsigned i = 0; i < children->length; i++)
		visible_text((const GumboNode*)children->data[i], out);
}

std::string visible_text(const std::string& page)
{
	// Takes the length from the string, so the page needs no terminator and may hold NULs.
	GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
	std::string text;
	visible_text(output->document, &text);
	// The nodes and their strings belong to the output; the text was copied out of them before
	// this.
	gumbo_destroy_output(&kGumboDefaultOptions, output);
	return text;
}

} // namespace

TEST(MailFile, TellsMessagesFromPages)
{
	// A message starts with a header name directly followed by a colon, or with the "From " line
	// of an mbox. A space inside the name, markup, a byte order mark or an empty buffer makes it
	// something else.
	const struct {
		std::string bytes;
		bool message;
	} cases[] = {
		{"From: a@example.org\r\n\r\nhi", true},
		{"Received: from x\n", true},
		{"From someone@example.org Mon Dec 21 09:30:00 2026\nFrom: a\n", true},
		{"<html><body>", false},
		{"\xef\xbb\xbf<p>", false},
		{"<!DOCTYPE html>", false},
		{"no colon at all", false},
		{"", false},
		{"a b: c", false},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(mailfile::looks_like_message(c.bytes.data(), c.bytes.size()), c.message)
			<< c.bytes;
	}
}

// A message whose only thing to show is one HTML part gives that part itself, not a page built
// around it. The body is therefore compared whole, byte for byte.
TEST(MailFile, HandsAnHTMLPartAloneOverAsItCame)
{
	// Has no blank line at the end: each case adds its own Content-Type and then closes the block.
	const std::string headers = "From: =?ISO-8859-1?Q?Jo=EBl?= <joel@example.org>\r\n"
								"To: Ann <ann@example.org>, bob@example.org\r\n"
								"Subject: =?UTF-8?B?w6l0w6k=?= report\r\n"
								"Date: Mon, 21 Dec 2026 09:30:00 +0100\r\n"
								"MIME-Version: 1.0\r\n";
	// In the first case =E9 becomes é, =93 and =94 become curly quotes, which they are in
	// windows-1252 but not in Latin-1, and the = at the line's end joins the two lines. Pictures
	// turn into data: URLs, so the six bytes GIF89a appear as R0lGODlh. Inside a multipart the
	// line break before a boundary belongs to the boundary, which is why those bodies end without
	// one while the first keeps its own.
	const struct {
		const char* name;
		std::string message;
		std::string body;
	} cases[] = {
		{"a single HTML part, quoted-printable, Latin-1 read as windows-1252",
			headers
				+ "Content-Type: text/html; charset=iso-8859-1\r\n"
				  "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
				  "<p>caf=E9 cr=E8me =93quoted=94, a long line that is wrapped=\r\n here</p>\r\n",
			std::string(kBOM)
				+ "<p>caf\xc3\xa9 cr\xc3\xa8me \xe2\x80\x9cquoted\xe2\x80\x9d, a long line that is "
				  "wrapped here</p>\r\n"},
		{"base64 without a charset keeps its bytes",
			headers
				+ "Content-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n"
				  "PG1ldGEgY2hhcnNldD1rb2k4LXI+wQ==\r\n",
			"<meta charset=koi8-r>\xc1"},
		{"multipart/alternative prefers the HTML",
			headers
				+ "Content-Type: multipart/alternative; boundary=b\r\n\r\n"
				  "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nplain\r\n"
				  "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<b>rich</b>\r\n"
				  "--b--\r\n",
			std::string(kBOM) + "<b>rich</b>"},
		{"multipart/related with a cid: picture, inside an alternative",
			headers
				+ "Content-Type: multipart/alternative; boundary=a\r\n\r\n"
				  "--a\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
				  "--a\r\nContent-Type: multipart/related; boundary=r\r\n\r\n"
				  "--r\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
				  "<img src=\"cid:logo@x\" alt=\"Logo\">\r\n"
				  "--r\r\nContent-Type: image/png\r\nContent-ID: <logo@x>\r\n"
				  "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n"
				  "--r--\r\n--a--\r\n",
			std::string(kBOM) + "<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"Logo\">"},
		{"multipart/related by Content-Location, read against the multipart's",
			headers
				+ "Content-Type: multipart/related; boundary=r\r\n"
				  "Content-Location: http://example.com/news/\r\n\r\n"
				  "--r\r\nContent-Type: text/html\r\n\r\n"
				  "<img src=\"img/a.gif\"><img src=\"http://example.com/news/img/a.gif\">\r\n"
				  "--r\r\nContent-Type: image/gif\r\nContent-Location: img/a.gif\r\n\r\nGIF89a\r\n"
				  "--r--\r\n",
			"<img src=\"data:image/gif;base64,R0lGODlh\"><img "
			"src=\"data:image/gif;base64,R0lGODlh\">"},
		{"multipart/related: the root its start parameter names",
			headers
				+ "Content-Type: multipart/related; boundary=r; start=\"<root@x>\"\r\n\r\n"
				  "--r\r\nContent-Type: text/html\r\n\r\n<p>not the root</p>\r\n"
				  "--r\r\nContent-Type: text/html\r\nContent-ID: <root@x>\r\n\r\n"
				  "<p>root</p><img src=\"cid:a@x\">\r\n"
				  "--r\r\nContent-Type: image/gif\r\nContent-ID: <a@x>\r\n\r\nGIF89a\r\n"
				  "--r--\r\n",
			"<p>root</p><img src=\"data:image/gif;base64,R0lGODlh\">"},
		{"mixed: an HTML attachment shown when nothing else is",
			headers
				+ "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
				  "--m\r\nContent-Type: TEXT/HTML; charset=\"utf-8\"\r\n"
				  "Content-Disposition: attachment; filename=\"page.html\"\r\n\r\n<i>x</i>\r\n"
				  "--m--\r\n",
			std::string(kBOM) + "<i>x</i>"},
		{"truncated in the HTML part",
			headers
				+ "Content-Type: multipart/alternative; boundary=t\r\n\r\n"
				  "--t\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
				  "--t\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>cut he",
			std::string(kBOM) + "<p>cut he"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Read result = read(c.message);
		ASSERT_TRUE(result.read);
		EXPECT_TRUE(result.found);
		// Asked once and for HTML only: the plain alternative and the pictures are not offered to
		// the add-on.
		EXPECT_EQ(result.asked, std::vector<std::string>{"text/html"});
		EXPECT_EQ(result.part.type, "text/html");
		EXPECT_EQ(result.body(), c.body);
	}

	// The headers are the same in each case, so one is enough. Q and B words come out as UTF-8,
	// the address stays beside the name, and the date is passed on as written.
	Read result = read(cases[0].message);
	EXPECT_EQ(result.headers.from, "Jo\xc3\xabl <joel@example.org>");
	EXPECT_EQ(result.headers.to, "Ann <ann@example.org>, bob@example.org");
	EXPECT_EQ(result.headers.subject, "\xc3\xa9t\xc3\xa9 report");
	EXPECT_EQ(result.headers.date, "Mon, 21 Dec 2026 09:30:00 +0100");
	// The index follows the order of the table: 6 is the mixed message with the named attachment.
	// A case put in before it moves it.
	EXPECT_EQ(read(cases[6].message).part.fileName, "page.html");
}

// Messages that are more than one HTML part become a page of the host's
// making: the texts converted, the attached messages' header blocks above
// their bodies, the invitations above all.
TEST(MailFile, ShowsEveryShapeOfMessage)
{
	// Left open like the headers above: a case goes on with its Content-Type and the blank line.
	const std::string from
		= "From: Ann <ann@example.org>\r\nSubject: outer\r\nMIME-Version: 1.0\r\n";
	// Also open, so a case can give the attached message a type of its own. The bounce adds
	// nothing, and the boundary ends the returned headers.
	const std::string inner = "From: Bob <bob@example.org>\r\nDate: Sun, 20 Dec 2026 18:00:00 "
							  "+0000\r\nSubject: =?utf-8?Q?inn=C3=A9r?=\r\n";
	// The Z at the end of DTSTART makes it a UTC time, and the page is expected to show it with
	// the weekday and "UTC". The same text serves as an alternative and as an attached .ics.
	const std::string invitation = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
								   "SUMMARY:Review\r\nDTSTART:20261221T093000Z\r\n"
								   "LOCATION:Room 2\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
	// Two cases worked through: in the flowed text =FB is û and =A4 is the euro sign of
	// iso-8859-15, and the space before the line break joins the lines, giving "coût € 5". In the
	// digest the parts have no headers of their own, only a blank line, because a digest's parts
	// are messages by default.
	const struct {
		const char* name;
		std::string message;
		// Exact pieces of the page's HTML, so the escaping is checked with the text: a < from
		// plain text must come out as &lt;, while an HTML part keeps its tags.
		std::vector<std::string> shown; // in this order
		// Must not occur anywhere in the page, before or after the shown pieces.
		std::vector<std::string> hidden;
	} cases[] = {
		{"plain text, no MIME at all", "From: a@example.org\r\n\r\nplain <body>\r\n",
			{"<div>plain &lt;body&gt;</div>"}, {"<body>\r\n"}},
		{"plain text of a charset, flowed",
			from
				+ "Content-Type: text/plain; charset=iso-8859-15; format=flowed\r\n"
				  "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
				  "co=FBt =A4 \r\n5\r\n",
			{"<div>co\xc3\xbbt \xe2\x82\xac 5</div>"}, {}},
		{"the plain alternative when there is no HTML one",
			from
				+ "Content-Type: multipart/alternative; boundary=a\r\n\r\n"
				  "--a\r\nContent-Type: text/plain\r\n\r\nfirst\r\n"
				  "--a\r\nContent-Type: text/enriched\r\n\r\n<bold>second</bold>\r\n--a--\r\n",
			{"first"}, {"second"}},
		{"an attached message's pictures are its own",
			from
				+ "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
				  "--m\r\nContent-Type: text/html\r\n\r\n<p>outer<img src=cid:b@x>\r\n"
				  "--m\r\nContent-Type: message/rfc822\r\n\r\n"
				+ inner
				+ "Content-Type: multipart/related; boundary=r\r\n\r\n"
				  "--r\r\nContent-Type: text/html\r\n\r\n<p>inner<img src=cid:b@x>\r\n"
				  "--r\r\nContent-Type: image/gif\r\nContent-ID: <b@x>\r\n\r\nGIF89a\r\n"
				  "--r--\r\n--m--\r\n",
			{"<p>outer<img src=cid:b@x>", "<p>inner<img src=\"data:image/gif;base64,R0lGODlh\">"},
			{}},
		// Some senders leave the multipart/related out.
		{"a cid: picture outside any multipart/related",
			from
				+ "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
				  "--m\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:a@x\">\r\n"
				  "--m\r\nContent-Type: image/gif\r\nContent-ID: <a@x>\r\n"
				  "Content-Disposition: inline\r\n\r\nGIF89a\r\n--m--\r\n",
			{"<img src=\"data:image/gif;base64,R0lGODlh\">"}, {}},
		{"a forward: the outer text, then the message's header block and page",
			from
				+ "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
				  "--m\r\nContent-Type: text/plain\r\n\r\nSee below.\r\n"
				  "--m\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n"
				+ inner
				+ "Content-Type: text/html; charset=utf-8\r\n\r\n<p>forwarded</p>\r\n--m--\r\n",
			{"See below.", "<b>From:</b> Bob &lt;bob@example.org&gt;",
				"<b>Date:</b> Sun, 20 Dec 2026 18:00:00 +0000", "<b>Subject:</b> inn\xc3\xa9r",
				"<p>forwarded</p>"},
			{}},
		{"a bounce: the report's text, its status, the returned headers",
			"From: MAILER-DAEMON@example.org\r\nMIME-Version: 1.0\r\n"
			"Content-Type: multipart/report; report-type=delivery-status; boundary=r\r\n\r\n"
			"--r\r\nContent-Type: text/plain\r\n\r\nDelivery failed.\r\n"
			"--r\r\nContent-Type: message/delivery-status\r\n\r\nAction: failed\r\n\r\n"
			"--r\r\nContent-Type: text/rfc822-headers\r\n\r\n"
				+ inner + "--r--\r\n",
			{"Delivery failed.", "Action: failed", "<b>Subject:</b> inn\xc3\xa9r"}, {}},
		{"a digest: each message, typed by default",
			from
				+ "Content-Type: multipart/digest; boundary=d\r\n\r\n"
				  "--d\r\n\r\nFrom: one@example.org\r\nSubject: first\r\n\r\nbody one\r\n"
				  "--d\r\n\r\nFrom: two@example.org\r\nSubject: second\r\n\r\nbody "
				  "two\r\n--d--\r\n",
			{"<b>Subject:</b> first", "body one", "<b>Subject:</b> second", "body two"}, {}},
		{"a duplicate type: the one GMime takes",
			from + "Content-Type: text/html\r\nContent-Type: text/plain\r\n\r\n<i>x</i>\r\n",
			{"&lt;i&gt;x&lt;/i&gt;"}, {}},
		{"a broken type GMime reads as text", from + "Content-Type: text\r\n\r\nbroken type\r\n",
			{"broken type"}, {}},
		{"unknown text types as text",
			from
				+ "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
				  "--m\r\nContent-Type: text/x-whatever\r\n\r\nwhatever\r\n"
				  "--m\r\nContent-Type: text/csv\r\n\r\na,b\r\n"
				  "--m\r\nContent-Type: image/png\r\n\r\n\x89PNG\r\n--m--\r\n",
			{"whatever", "a,b"}, {"PNG"}},
		{"attachments stay attachments beside a body",
			from
				+ "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
				  "--m\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
				  "--m\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
				  "filename=log.txt\r\n\r\nattached log\r\n--m--\r\n",
			{"body"}, {"attached log"}},
		{"an invitation above the HTML it goes with",
			from
				+ "Content-Type: multipart/alternative; boundary=a\r\n\r\n"
				  "--a\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
				  "--a\r\nContent-Type: text/html\r\n\r\n<p>rich</p>\r\n"
				  "--a\r\nContent-Type: text/calendar; method=REQUEST\r\n\r\n"
				+ invitation + "--a--\r\n",
			{"Invitation: Review", "Mon 21 Dec 2026 09:30 UTC", "Room 2", "<p>rich</p>"},
			{"plain"}},
		{"an invitation of text and calendar, an alternative of no kind listed as no attachment",
			from
				+ "Content-Type: multipart/alternative; boundary=a\r\n\r\n"
				  "--a\r\nContent-Type: application/ms-tnef\r\n\r\nx\r\n"
				  "--a\r\nContent-Type: text/calendar\r\n\r\n"
				+ invitation + "--a\r\nContent-Type: text/plain\r\n\r\nplain\r\n--a--\r\n",
			{"Invitation: Review", "plain"}, {"Attachment"}},
		{"an .ics attached",
			from
				+ "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
				  "--m\r\nContent-Type: text/plain\r\n\r\nsee the file\r\n"
				  "--m\r\nContent-Type: application/octet-stream; name=invite.ics\r\n"
				  "Content-Disposition: attachment; filename=invite.ics\r\n\r\n"
				+ invitation + "--m--\r\n",
			{"Invitation: Review", "see the file"}, {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Read result = read(c.message);
		ASSERT_TRUE(result.read);
		ASSERT_TRUE(result.found);
		// Even a message of plain text is offered as HTML, since what the host hands over is the
		// page it made.
		EXPECT_EQ(result.asked, std::vector<std::string>{"text/html"});
		std::string page = result.body();
		// Compares the first 3 bytes only: a page of the host's making starts with the mark,
		// whatever charsets its parts came in.
		EXPECT_EQ(page.compare(0, 3, kBOM), 0);
		size_t at = 0;
		for (const std::string& text : c.shown) {
			size_t found = page.find(text, at);
			EXPECT_NE(found, std::string::npos) << text << "\n" << page;
			// The search goes on behind the piece just found, so pieces in the wrong order fail.
			// After a miss it stays where it was, and the remaining pieces are still checked on
			// their own.
			at = found == std::string::npos ? at : found + text.size();
		}
		for (const std::string& text : c.hidden)
			EXPECT_EQ(page.find(text), std::string::npos) << text << "\n" << page;
		// An invitation is shown once, whichever alternative is chosen.
		size_t invitations = 0;
		// Counts by stepping one character past each hit. The limit is at most one rather than
		// exactly one because most of the messages carry no invitation.
		for (size_t at = page.find("Invitation:"); at != std::string::npos;
			 at = page.find("Invitation:", at + 1))
			invitations++;
		EXPECT_LE(invitations, 1u) << page;
	}
}

// Mail in the charsets of East Asia and Russia (fixtures written with
// iconv): the headers' encoded words and the raw body alike come out right.
TEST(MailFile, ReadsMailInEveryCharset)
{
	// The expected strings are UTF-8 whatever the file is written in. The two Russian files hold
	// the same text in different charsets and so expect the same bytes. from is the display name
	// alone; the address is the same in all files and is added in the check.
	const struct {
		const char* file;
		std::string from, subject, body;
	} cases[] = {
		{"ja-iso-2022-jp.eml", "\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e",
			"\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe4\xba\x88\xe5\xae\x9a",
			"\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe3\x80\x81\xe6\x98\x8e"
			"\xe6\x97\xa5\xe3\x81\xae\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xaf"
			"\xe5\x8d\x81\xe6\x99\x82\xe3\x81\x8b\xe3\x82\x89\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82"},
		{"ja-shift_jis.eml", "\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e",
			"\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe4\xba\x88\xe5\xae\x9a\xe2\x91\xa0",
			"\xe6\x98\x8e\xe6\x97\xa5\xe3\x81\xae\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xaf\xe5\x8d\x81"
			"\xe6\x99\x82\xe3\x81\x8b\xe3\x82\x89\xe3\x81\xa7\xe3\x81\x99"
			"\xe3\x80\x82\xe2\x91\xa0"},
		{"zh-gb2312.eml", "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e",
			"\xe4\xbc\x9a\xe8\xae\xae\xe9\x80\x9a\xe7\x9f\xa5",
			"\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe6\x98\x8e\xe5\xa4\xa9\xe7\x9a\x84\xe4\xbc\x9a"
			"\xe8\xae\xae\xe5\x9c\xa8\xe5\x8d\x81\xe7\x82\xb9\xe5\xbc\x80"
			"\xe5\xa7\x8b\xe3\x80\x82\xe6\x9c\xb1\xe9\x95\x95\xe5\x9f\xba"},
		{"zh-big5.eml", "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e",
			"\xe6\x9c\x83\xe8\xad\xb0\xe9\x80\x9a\xe7\x9f\xa5",
			"\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe6\x98\x8e\xe5\xa4\xa9\xe7\x9a\x84\xe6\x9c\x83"
			"\xe8\xad\xb0\xe5\x9c\xa8\xe5\x8d\x81\xe9\xbb\x9e\xe9\x96\x8b"
			"\xe5\xa7\x8b\xe3\x80\x82"},
		{"ko-euc-kr.eml", "\xea\xb9\x80\xec\xb2\xa0\xec\x88\x98",
			"\xed\x9a\x8c\xec\x9d\x98 \xec\x95\x88\xeb\x82\xb4",
			"\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94, "
			"\xeb\x82\xb4\xec\x9d\xbc \xed\x9a\x8c\xec\x9d\x98\xeb\x8a\x94 10\xec\x8b\x9c"
			"\xec\x97\x90 \xec\x8b\x9c\xec\x9e\x91\xed\x95\xa9\xeb\x8b\x88\xeb\x8b\xa4. "
			"\xeb\x98\xa0\xeb\xb0\xa9\xea\xb0\x81\xed\x95\x98"},
		{"ru-koi8-r.eml",
			"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xd0\x9f\xd0\xb5\xd1\x82\xd1\x80\xd0\xbe\xd0\xb2",
			"\xd0\xa1\xd0\xbe\xd0\xb2\xd0\xb5\xd1\x89\xd0\xb0\xd0\xbd\xd0\xb8\xd0\xb5",
			"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, "
			"\xd0\xb2\xd1\x81\xd1\x82\xd1\x80\xd0\xb5\xd1\x87"
			"\xd0\xb0 \xd0\xb7\xd0\xb0\xd0\xb2\xd1\x82\xd1\x80\xd0\xb0 \xd0\xb2 "
			"\xd0\xb4\xd0\xb5\xd1\x81\xd1\x8f"
			"\xd1\x82\xd1\x8c."},
		{"ru-windows-1251.eml",
			"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xd0\x9f\xd0\xb5\xd1\x82\xd1\x80\xd0\xbe\xd0\xb2",
			"\xd0\xa1\xd0\xbe\xd0\xb2\xd0\xb5\xd1\x89\xd0\xb0\xd0\xbd\xd0\xb8\xd0\xb5",
			"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, "
			"\xd0\xb2\xd1\x81\xd1\x82\xd1\x80\xd0\xb5\xd1\x87"
			"\xd0\xb0 \xd0\xb7\xd0\xb0\xd0\xb2\xd1\x82\xd1\x80\xd0\xb0 \xd0\xb2 "
			"\xd0\xb4\xd0\xb5\xd1\x81\xd1\x8f"
			"\xd1\x82\xd1\x8c."},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		Read result = read(
			testenv::ReadFile(testenv::SourcePath(std::string("tests/mail/") + c.file)));
		ASSERT_TRUE(result.found);
		EXPECT_EQ(result.headers.from, c.from + " <sender@example.org>");
		EXPECT_EQ(result.headers.subject, c.subject);
		// The closing tag is part of the search: the text must end its block, with no stray
		// character or line break left behind it.
		EXPECT_NE(result.body().find(c.body + "</div>"), std::string::npos) << result.body();
	}
}

TEST(MailFile, DecodesHeadersAsAReaderExpects)
{
	// body is not the message's text but further header lines, each with its own line break, put
	// between the subject and the blank line. Where it is empty, the message has no Content-Type.
	const struct {
		std::string subject, body, text;
	} cases[] = {
		{"=?utf-8?B?SGFsbG8=?= =?utf-8?B?V2VsdA==?=", "", "HalloWelt"},
		{"=?UTF-8?B?SGFsbA==?=\r\n =?UTF-8?B?bw==?= du", "", "Hallo du"},
		// A character cut between two words.
		{"=?utf-8?B?5pel?= =?utf-8?B?5pys6Kqe?=", "", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
		{"=?iso-8859-1?Q?caf\xc3\xa9?= au lait", "", "caf\xc3\xa9 au lait"},
		{"=?us-ascii?Q?na\xc3\xafve?=", "", "na\xc3\xafve"},
		{"=?iso-8859-1?Q?caf\xe9?=", "", "caf\xc3\xa9"},
		{"=?iso-8859-1?q?=93quoted=94?=", "", "\xe2\x80\x9cquoted\xe2\x80\x9d"},
		{"=?shift_jis?B?h0A=?=", "", "\xe2\x91\xa0"},
		{"=?ISO-2022-JP?B?GyRCLSEtahsoQg==?=", "", "\xe2\x91\xa0\xe3\x88\xb1"},
		// Raw 8-bit text: UTF-8, else the body's charset, else windows-1252.
		{"caf\xc3\xa9", "", "caf\xc3\xa9"},
		{"\x93quoted\x94", "", "\xe2\x80\x9cquoted\xe2\x80\x9d"},
		{"\xf0\xd2\xc9\xd7\xc5\xd4", "Content-Type: text/plain; charset=koi8-r\r\n",
			"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
		// Not encoded words: kept as written.
		{"=?utf-8?X?abc?= =?broken", "", "=?utf-8?X?abc?= =?broken"},
		{"a =?no-such-charset?Q?x?= b", "", "a x b"},
	};
	// Worked through: SGFsbG8= and V2VsdA== are "Hallo" and "Welt", and the space between two
	// encoded words is dropped, giving "HalloWelt"; the space before the plain "du" stays. Raw
	// UTF-8 inside a word wins over the word's own charset, but a lone 0xE9 is no UTF-8 and is
	// read by the label. A word of an unknown charset keeps its text, one of an unknown encoding
	// stays as it is.
	for (const auto& c : cases) {
		// With an empty body the line break after it is the blank line that ends the headers;
		// otherwise the added lines come first and it ends them in the same way.
		Read result = read(
			"From: a@example.org\r\nSubject: " + c.subject + "\r\n" + c.body + "\r\nbody\r\n");
		EXPECT_EQ(result.headers.subject, c.text) << c.subject;
	}
	// The space in the name comes from inside the second word, whose text is " Müller", as the one
	// between the words is dropped. In To, raw UTF-8 under a Latin-1 label is read as UTF-8, as in
	// a subject.
	Read result = read("From: =?utf-8?B?SsO2cmc=?= =?utf-8?B?IE3DvGxsZXI=?= <j@example.org>\r\n"
					   "To: =?iso-8859-1?Q?Ren\xc3\xa9?= <r@example.org>\r\n\r\nx\r\n");
	EXPECT_EQ(result.headers.from, "J\xc3\xb6rg M\xc3\xbcller <j@example.org>");
	EXPECT_EQ(result.headers.to, "Ren\xc3\xa9 <r@example.org>");
}

// A message of no text is shown as the list of its parts, as a reader's
// attachment bar shows them; one of no parts at all shows nothing.
TEST(MailFile, ListsThePartsOfAMessageOfNoText)
{
	// The sizes are those of the decoded parts: %PDF-1.4 with its line break makes 10 bytes, and
	// the base64 of the picture makes 8. A part without a file name is called untitled. The
	// picture's name is decoded first and then escaped, so its angle brackets show as text.
	const struct {
		std::string message;
		std::vector<std::string> shown;
	} cases[] = {
		{"From: a\r\nContent-Type: application/pdf\r\n\r\n%PDF-1.4\r\n",
			{"<b>Attachment:</b>", "<div>untitled \xe2\x80\x94 application/pdf, 10 bytes</div>"}},
		{"From: a\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n"
		 "--m\r\nContent-Type: image/png\r\nContent-Disposition: attachment; "
		 "filename=\"=?utf-8?Q?<caf=C3=A9>.png?=\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
		 "iVBORw0KGgo=\r\n"
		 "--m\r\nContent-Type: text/html\r\nContent-Disposition: attachment\r\n\r\n<p>page</p>\r\n"
		 "--m--\r\n",
			{"<p>page</p>", "<b>Attachment:</b>",
				"<div>&lt;caf\xc3\xa9&gt;.png \xe2\x80\x94 image/png, 8 bytes</div>"}},
	};
	// The second message has an HTML attachment and nothing else to read, so that is shown as the
	// body, and the list below it holds only the picture.
	for (const auto& c : cases) {
		Read result = read(c.message);
		ASSERT_TRUE(result.found) << c.message;
		size_t at = 0;
		for (const std::string& text : c.shown) {
			size_t found = result.body().find(text, at);
			EXPECT_NE(found, std::string::npos) << text << "\n" << result.body();
			// Moves to the start of the piece, not past it, so the order is checked but two pieces
			// may overlap.
			at = found == std::string::npos ? at : found;
		}
	}
	// The closing boundary comes at once, so there is no part. Reading succeeds, nothing is found,
	// and the callback isn't called.
	Read result = read("From: a\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n--m--\r\n");
	EXPECT_TRUE(result.read);
	EXPECT_FALSE(result.found);
	EXPECT_TRUE(result.asked.empty());
}

// A page of the message that leaves a comment, a style sheet, a title or a
// table open must not swallow or move what follows it.
TEST(MailFile, APageLeftOpenKeepsTheRestOfTheMessage)
{
	// All but the last leave something open at the end of the part. The last is complete but has
	// an arrow of its own, which must stay visible as text.
	for (const char* open : {"<p>a <!-- open", "<p>a<style>p{}", "<p>a<title>x", "<p>a<textarea>",
			 "<table><tr><td>a", "<p>a --> b"}) {
		SCOPED_TRACE(open);
		// The HTML comes first and the attached message after it, so whatever the HTML leaves open
		// would reach into the inner message's header block and text.
		std::string message
			= "From: a@example.org\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n"
			  "--m\r\nContent-Type: text/html\r\n\r\n"
			+ std::string(open)
			+ "\r\n--m\r\nContent-Type: message/rfc822\r\n\r\n"
			  "From: b@example.org\r\nSubject: inner\r\n\r\ninner text\r\n--m--\r\n";
		Read result = read(message);
		ASSERT_TRUE(result.found);
		// Searching the raw page would prove nothing, as swallowed text is still in its bytes.
		// Parsing it shows what a reader would see.
		std::string text = visible_text(result.body());
		size_t subject = text.find("Subject: inner");
		EXPECT_NE(subject, std::string::npos) << text;
		// Searched from the subject on, so the inner text must follow its own header block and not
		// have moved above it, as text inside an open table can.
		EXPECT_NE(text.find("inner text", subject), std::string::npos) << text;
		// The page's own "-->" is text; the closing one never shows.
		size_t arrows = 0;
		for (size_t at = text.find("-->"); at != std::string::npos; at = text.find("-->", at + 1))
			arrows++;
		// One arrow for the last page, which wrote it itself, and none for the others: whatever
		// the host adds to close an open comment must not show where no comment was open.
		EXPECT_EQ(arrows, strstr(open, "-->") != NULL ? 1u : 0u) << text;
	}
}

TEST(MailFile, ReadsWhatItCanOfBrokenMessages)
{
	// The fourth case gives its length because the NULs would end the string early: 36 bytes of
	// headers with the blank line and 6 of body make 42. Change the text and the number has to
	// change with it.
	const std::string cases[] = {
		"",
		"From: a\r\nContent-Type: multipart/alternative\r\n\r\nno boundary\r\n",
		"From: a\r\nContent-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n--x\r\n--x--",
		std::string("From: a\r\nContent-Type: text/html\r\n\r\n\0\0\xff<p>", 42),
		"From: a\r\nContent-Type: text/html; charset=no-such-charset\r\n\r\n<p>\xe9</p>",
		"From: a\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n!!!!",
	};
	for (const std::string& message : cases) {
		Read result = read(message);
		// Whether these messages yield a part is left open. What is fixed is that reading returns,
		// and that a part it does find is HTML.
		if (result.found) {
			EXPECT_EQ(result.part.type, "text/html");
		}
	}
	// Nested multiparts past any depth a person writes end the walk there.
	std::string deep = "From: a\r\n";
	// Opens 200 levels, each with a boundary of its own, and closes none of them.
	for (int i = 0; i < 200; i++)
		deep += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b"
			+ std::to_string(i) + "\r\n";
	deep += "Content-Type: text/html\r\n\r\n<p>deep</p>\r\n";
	Read result = read(deep);
	// Only the return is checked. Whether the page at the bottom is reached depends on where the
	// walk stops.
	EXPECT_TRUE(result.read);
}

// Header blocks past what the MIME library can take are cut before it
// sees them: its address parser recursed once a nested group and overflowed
// the stack, and each field cost it hundreds of bytes.
TEST(MailFile, HeaderBlocksAreBoundedBeforeTheMIMELibrary)
{
	const int kNesting = 60000;
	// Starts as 120000 colons, followed by one address and 60000 semicolons.
	std::string groups = "From: " + std::string(2 * kNesting, ':') + "e@example.org"
		+ std::string(kNesting, ';') + "\r\n";
	// The value begins at 6, after "From: ". Each second character from there becomes a g, so it
	// reads g:g:g: and so on: 60000 groups, each opened inside the one before and all closed at
	// the end.
	for (int i = 0; i < kNesting; i++)
		groups[6 + 2 * i] = 'g';
	std::string html = "Content-Type: text/html\r\n\r\n<p>hi</p>\r\n";
	Read result = read(groups + "Subject: nested\r\n" + html);
	// The field is cut down, but the message is still read: the subject after it and the HTML body
	// come through.
	EXPECT_TRUE(result.found);
	EXPECT_EQ(result.headers.subject, "nested");

	// An attached message's own block is bounded too.
	result = read("From: a@example.org\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
				  "--b\r\nContent-Type: message/rfc822\r\n\r\n"
		+ groups + "Subject: inner\r\n" + html + "--b--\r\n");
	EXPECT_TRUE(result.found);
	EXPECT_NE(result.body().find("inner"), std::string::npos);

	std::string many = "From: a@example.org\r\n";
	// Three times as many fields as are let through, all of them before the subject.
	for (size_t i = 0; i < 3 * headerbounds::kMaxFields; i++)
		many += "X-Field-" + std::to_string(i) + ": v\r\n";
	result = read(many + "Subject: kept\r\nX-Late: dropped\r\n" + html);
	// The subject survives although it stands far behind the limit, so a field that the host shows
	// isn't lost to a crowd of others.
	EXPECT_EQ(result.headers.subject, "kept");
	std::string bounded;
	ASSERT_TRUE(headerbounds::bound(many.data(), many.size(), &bounded));
	// Each field is one line, so the line breaks count the fields: of the From line and three
	// times kMaxFields others, exactly kMaxFields remain. The cast matches the signed result of
	// std::count.
	EXPECT_EQ(std::count(bounded.begin(), bounded.end(), '\n'), (long)headerbounds::kMaxFields);
}

TEST(MailFile, WhatIsWithinTheHeaderBoundsIsLeftAsItIs)
{
	// None of these reaches a limit. A single group, a colon in quotes, a route or a comment is no
	// nested group, and nothing after the first blank line counts as a header.
	const char* const kept[] = {
		// Groups as RFC 5322 has them, and colons that are not groups.
		("From: Team: a@example.org, \"x: y\" <b@example.org>;\r\nTo: <@relay:c@example.org>"
		 "\r\nCc: (note: here) d@example.org\r\n\r\nbody\r\n"),
		// A body's text that looks like nested groups is the sender's text.
		"From: a@example.org\r\nContent-Type: text/plain\r\n\r\nline\r\n\r\nTo: x: y: z;;\r\n",
		"From a@example.org Thu Jan  1 00:00:00 1970\nFrom: a@example.org\n\nbody\n",
	};
	for (const char* message : kept) {
		SCOPED_TRACE(message);
		// bound() returns false when there is nothing to cut and must then leave out alone; the
		// marker shows a write that should not happen.
		std::string out = "untouched";
		EXPECT_FALSE(headerbounds::bound(message, strlen(message), &out));
		EXPECT_EQ(out, "untouched");
	}
	std::string nested = "To: outer: inner: a@example.org;;\r\n\r\n";
	std::string out;
	// One level of group is allowed. The inner group's colon and one semicolon turn into spaces
	// and the rest stays in place, so the length doesn't change and the address now belongs to the
	// outer group.
	ASSERT_TRUE(headerbounds::bound(nested.data(), nested.size(), &out));
	EXPECT_EQ(out, "To: outer: inner  a@example.org ;\r\n\r\n");
	std::string huge = "Subject: " + std::string(2 * headerbounds::kMaxFieldBytes, 'x')
		+ "\r\n\r\nbody";
	ASSERT_TRUE(headerbounds::bound(huge.data(), huge.size(), &out));
	// The field is cut so that it fills kMaxFieldBytes with its line break counted in. The blank
	// line adds 2 and the body 4, which makes the 6.
	EXPECT_EQ(out.size(), headerbounds::kMaxFieldBytes + 6);
	// The last 9 characters show that the cut fell inside the value: an x, the field's own line
	// break, the blank line and the body unharmed.
	EXPECT_EQ(out.substr(out.size() - 9), "x\r\n\r\nbody");
}
