// The host's reading of mail files: message shapes as they arrive, read
// with GMime, and the part the host hands to the add-on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/mail_file.h"

namespace {

struct Read {
	bool read = false;
	bool found = false;
	mailfile::Headers headers;
	mailfile::Part part;
	std::vector<std::string> asked;
	std::string body() const { return std::string(part.bytes.begin(), part.bytes.end()); }
};

Read read(const std::string& message)
{
	Read result;
	std::vector<char> bytes(message.begin(), message.end());
	auto accept = [&result](const std::string& type) {
		result.asked.push_back(type);
		return type.compare(0, 9, "text/html") == 0;
	};
	result.read = mailfile::read_message("test", "message", bytes, accept, &result.headers,
		&result.part, &result.found);
	return result;
}

const char kBOM[] = "\xef\xbb\xbf";

} // namespace

TEST(MailFile, TellsMessagesFromPages)
{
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

TEST(MailFile, FindsTheHTMLPartOfRealWorldShapes)
{
	const std::string headers = "From: =?ISO-8859-1?Q?Jo=EBl?= <joel@example.org>\r\n"
								"To: Ann <ann@example.org>, bob@example.org\r\n"
								"Subject: =?UTF-8?B?w6l0w6k=?= report\r\n"
								"Date: Mon, 21 Dec 2026 09:30:00 +0100\r\n"
								"MIME-Version: 1.0\r\n";
	const struct {
		const char* name;
		std::string message;
		bool found;
		std::string body;
		std::vector<std::string> asked;
	} cases[] = {
		{"a single HTML part, quoted-printable, Latin-1",
			headers
				+ "Content-Type: text/html; charset=iso-8859-1\r\n"
				  "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
				  "<p>caf=E9 cr=E8me, a long line that is wrapped=\r\n here</p>\r\n",
			true,
			std::string(kBOM)
				+ "<p>caf\xc3\xa9 cr\xc3\xa8me, a long line that is wrapped here</p>\r\n",
			{"text/html"}},
		{"base64 without a charset keeps its bytes",
			headers
				+ "Content-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n"
				  "PG1ldGEgY2hhcnNldD1rb2k4LXI+wQ==\r\n",
			true, "<meta charset=koi8-r>\xc1", {"text/html"}},
		{"multipart/alternative prefers the HTML",
			headers
				+ "Content-Type: multipart/alternative; boundary=b\r\n\r\n"
				  "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nplain\r\n"
				  "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<b>rich</b>\r\n"
				  "--b--\r\n",
			true, std::string(kBOM) + "<b>rich</b>", {"text/html"}},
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
			true, std::string(kBOM) + "<img src=\"cid:logo@x\" alt=\"Logo\">", {"text/html"}},
		{"mixed: the text first, then the HTML attachment",
			headers
				+ "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
				  "--m\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
				  "--m\r\nContent-Type: application/pdf\r\n\r\n%PDF\r\n"
				  "--m\r\nContent-Type: TEXT/HTML; charset=\"utf-8\"\r\n"
				  "Content-Disposition: attachment; filename=\"page.html\"\r\n\r\n<i>x</i>\r\n"
				  "--m--\r\n",
			true, std::string(kBOM) + "<i>x</i>", {"text/plain", "application/pdf", "text/html"}},
		{"no HTML part", headers + "Content-Type: text/plain\r\n\r\njust text\r\n", false, "",
			{"text/plain"}},
		{"no MIME at all", "From: a@example.org\r\nSubject: old\r\n\r\nplain body\r\n", false, "",
			{"text/plain"}},
		{"truncated in the HTML part",
			headers
				+ "Content-Type: multipart/alternative; boundary=t\r\n\r\n"
				  "--t\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
				  "--t\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>cut he",
			true, std::string(kBOM) + "<p>cut he", {"text/html"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Read result = read(c.message);
		ASSERT_TRUE(result.read);
		EXPECT_EQ(result.found, c.found);
		EXPECT_EQ(result.asked, c.asked);
		if (c.found) {
			EXPECT_EQ(result.part.type, "text/html");
			EXPECT_EQ(result.body(), c.body);
		}
	}

	Read result = read(cases[0].message);
	EXPECT_EQ(result.headers.from, "Jo\xc3\xabl <joel@example.org>");
	EXPECT_EQ(result.headers.to, "Ann <ann@example.org>, bob@example.org");
	EXPECT_EQ(result.headers.subject, "\xc3\xa9t\xc3\xa9 report");
	EXPECT_EQ(result.headers.date, "Mon, 21 Dec 2026 09:30:00 +0100");
	EXPECT_EQ(read(cases[4].message).part.fileName, "page.html");
}

TEST(MailFile, ReadsWhatItCanOfBrokenMessages)
{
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
		if (result.found) {
			EXPECT_EQ(result.part.type, "text/html");
		}
	}
	// Nested multiparts past any depth a person writes end the walk there.
	std::string deep = "From: a\r\n";
	for (int i = 0; i < 200; i++)
		deep += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b"
			+ std::to_string(i) + "\r\n";
	deep += "Content-Type: text/html\r\n\r\n<p>deep</p>\r\n";
	Read result = read(deep);
	EXPECT_TRUE(result.read);
}
