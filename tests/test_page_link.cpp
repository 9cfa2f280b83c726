// What the reader's bar says of a link: its target with the host apart, and
// the warning when the link's text names another site than its target.
#include <gtest/gtest.h>

#include <string>

#include "browser/PageLink.h"

using kit::PageLink;

TEST(PageLink, SplitsTheTargetAroundItsHost)
{
	struct Case {
		const char* href;
		const char* before;
		const char* host;
		const char* after;
	} const cases[] = {
		{"https://www.Bank.example/login?x=1", "https://", "www.bank.example", "/login?x=1"},
		{"http://bank.example:8080/a", "http://", "bank.example", ":8080/a"},
		// A user name before the host is shown, the host is what follows.
		{"https://bank.example@evil.example/", "https://bank.example@", "evil.example", "/"},
		{"https:\\\\evil.example\\x", "https:\\\\", "evil.example", "\\x"},
		{"mailto:help@bank.example?subject=Hi", "mailto:help@", "bank.example", "?subject=Hi"},
		{"http://[2001:db8::1]:80/", "http://", "[2001:db8::1]", ":80/"},
		{"  https://bank.example  ", "https://", "bank.example", ""},
		// Letters of other scripts are shown in the host's ASCII form.
		{"https://b\xd0\xb0nk.example/", "https://", "xn--bnk-6cd.example", "/"},
		{"https://m\xc3\xbcnchen.example/", "https://", "xn--mnchen-3ya.example", "/"},
		{"https://%65vil.example/", "https://", "evil.example", "/"},
		// Without a host: all of it before.
		{"#top", "#top", "", ""},
		{"https://./x", "https://./x", "", ""},
		{"news/today.html", "news/today.html", "", ""},
		{"", "", "", ""},
	};
	for (const Case& c : cases) {
		PageLink link = PageLink::Describe(c.href, "");
		EXPECT_EQ(link.before, c.before) << c.href;
		EXPECT_EQ(link.host, c.host) << c.href;
		EXPECT_EQ(link.after, c.after) << c.href;
		EXPECT_FALSE(link.Warns()) << c.href;
	}
}

TEST(PageLink, WarnsWhenTheTextNamesAnotherSite)
{
	struct Case {
		const char* text;
		const char* href;
		const char* claimed; // empty: no warning
	} const cases[] = {
		{"https://bank.example", "https://evil.example/login", "bank.example"},
		{"bank.example", "http://evil.example/", "bank.example"},
		{"www.bank.example/account", "https://login.evil.example/", "www.bank.example"},
		{" <https://bank.example/> ", "https://evil.example", "bank.example"},
		{"help@bank.example", "mailto:help@evil.example", "bank.example"},
		{"https://bank.example", "https://bank.example.evil.example/", "bank.example"},
		{"https://bank.example", "https://bank.example@evil.example/", "bank.example"},
		{"paypal.com", "https://paypal.com.secure-login.net/", "paypal.com"},
		{"bank.co.uk", "https://other.co.uk/", "bank.co.uk"},
		{"b\xd0\xb0nk.example", "https://bank.example/", "xn--bnk-6cd.example"},
		{"https://bank.example", "https://xn--bnk-6cd.example/", "bank.example"},
		// One site: a subdomain, the scheme, case, a port, a path.
		{"https://bank.example", "https://www.bank.example/login", ""},
		{"www.bank.example", "http://bank.example:8443/", ""},
		{"BANK.EXAMPLE", "https://secure.bank.example", ""},
		{"bank.co.uk", "https://www.bank.co.uk/", ""},
		{"m\xc3\xbcnchen.example", "https://xn--mnchen-3ya.example/", ""},
		// Text that names no host.
		{"Click here", "https://evil.example/", ""},
		{"Visit bank.example today", "https://evil.example/", ""},
		{"report.pdf", "https://evil.example/report.pdf", ""},
		{"index.html", "https://evil.example/", ""},
		{"", "https://evil.example/", ""},
		{"3.14", "https://evil.example/", ""},
		// A target without a host is not a site to compare.
		{"bank.example", "#top", ""},
	};
	for (const Case& c : cases) {
		PageLink link = PageLink::Describe(c.href, c.text);
		EXPECT_EQ(link.claimed, c.claimed) << c.text << " -> " << c.href;
	}
	EXPECT_EQ(PageLink::NamedHost("10.0.0.1"), "10.0.0.1");
	EXPECT_FALSE(PageLink::SameSite("10.0.0.1", "10.0.0.2"));
}

TEST(PageLink, AsciiFormIsPunycode)
{
	// RFC 3492's own samples, and labels mixed with ASCII.
	EXPECT_EQ(PageLink::AsciiHost("b\xc3\xbc\x63her.example"), "xn--bcher-kva.example");
	EXPECT_EQ(PageLink::AsciiHost("\xe4\xbe\x8b\xe3\x81\x88.test"), "xn--r8jz45g.test");
	EXPECT_EQ(PageLink::AsciiHost("WWW.Example.COM"), "www.example.com");
	EXPECT_EQ(PageLink::AsciiHost(""), "");
	// Broken UTF-8 and a very long label are shown, not misread.
	EXPECT_EQ(PageLink::AsciiHost("a\xff.example").compare(0, 4, "xn--"), 0);
	std::string longLabel;
	for (int i = 0; i < 400; i++)
		longLabel += "\xc3\xa9";
	EXPECT_FALSE(PageLink::AsciiHost(longLabel).empty());
}
