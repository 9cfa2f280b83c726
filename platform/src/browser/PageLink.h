// What the reader's bar says of a link: its real target with the host name
// apart (to be stressed), and whether the link's own text names another
// site than the one it goes to, as scam mail does ("https://bank.example"
// shown, elsewhere meant). Hosts are shown in their ASCII form, so that a
// name in look-alike letters of another script cannot pass for a known one.
// Private to the browser stand-in.
#ifndef KIT_BROWSER_PAGE_LINK_H
#define KIT_BROWSER_PAGE_LINK_H

#include <string>

namespace kit {

struct PageLink {
	// The target in three pieces, together the whole URL as shown: what
	// comes before the host ("https://"), the host, and the rest.
	std::string before;
	std::string host;
	std::string after;
	// The host the link's text names, when it names one and it is of
	// another site than the target's.
	std::string claimed;

	bool Warns() const { return !claimed.empty(); }
	std::string Whole() const { return before + host + after; }

	static PageLink Describe(const std::string& href, const std::string& text);

	// The host of a URL (after a user name, before a port), in lower case
	// and ASCII form; empty for one without a host. For mailto: the
	// domain of the first address.
	static std::string HostOf(const std::string& url);
	// The host a link's text reads as: a URL, a bare domain name
	// ("bank.example/login") or a mail address; empty for other text.
	static std::string NamedHost(const std::string& text);
	// Whether two hosts are of one site: the same registrable domain
	// (www.bank.example and bank.example are; bank.co.uk and other.co.uk
	// are not), or the same host when there is none (an address).
	static bool SameSite(const std::string& a, const std::string& b);
	// The host's ASCII form: lower case, each label with other letters as
	// its Punycode "xn--" form.
	static std::string AsciiHost(const std::string& host);
};

} // namespace kit

#endif
