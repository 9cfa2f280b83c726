/*
 * Finds the host a link really goes to and the host its text seems to name, so the two can be
 * compared. Describe trims the target, lets find_host mark where the host sits, and puts it
 * through clean_host, which decodes it and hands it to AsciiHost. NamedHost brings the link's text
 * to that same form, so SameSite compares like with like, and it answers with an empty string when
 * the text reads as no host. The public suffix list is shared by looks_like_domain and SameSite
 * through suffixes(), and both have an answer for when it could not be loaded.
 */
#include "browser/PageLink.h"

#include <stdint.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include <kit/Digits.h>

#include "browser/PageLibraries.h"

namespace kit {

namespace {

	// Labels longer than a DNS label are not encoded but shown as they are:
	// the encoder's sums stay small.
	const size_t kMaxLabelCharacters = 256;

	char lower(char c)
	{
		return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
	}

	bool is_space(const std::string& text, size_t i, size_t* length)
	{
		unsigned char c = (unsigned char)text[i];
		if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
			*length = 1;
			return true;
		}
		// U+00A0, as &nbsp; gives it.
		if (c == 0xc2 && i + 1 < text.size() && (unsigned char)text[i + 1] == 0xa0) {
			*length = 2;
			return true;
		}
		return false;
	}

	std::string trimmed(const std::string& text)
	{
		size_t start = 0, end = text.size(), length;
		while (start < end && is_space(text, start, &length))
			start += length;
		while (end > start) {
			// U+00A0 ends in the byte 0xa0, which is_space does not know by itself, so going
			// backwards the pair has to be looked for first. The test against start + 2 keeps it
			// from reaching into what the first loop already cut off.
			if (end >= start + 2 && (unsigned char)text[end - 2] == 0xc2
				&& (unsigned char)text[end - 1] == 0xa0)
				end -= 2;
			else if (is_space(text, end - 1, &length))
				end--;
			else
				break;
		}
		return text.substr(start, end - start);
	}

	// UTF-8 to code points; a stray byte is U+FFFD.
	std::vector<uint32_t> code_points(const std::string& text)
	{
		std::vector<uint32_t> points;
		for (size_t i = 0; i < text.size();) {
			unsigned char c = (unsigned char)text[i];
			int length = c < 0x80       ? 1
				: c >= 0xc2 && c < 0xe0 ? 2
				: c >= 0xe0 && c < 0xf0 ? 3
				: c >= 0xf0 && c < 0xf5 ? 4
										: 0;
			uint32_t point = length == 1 ? c
				: length == 2            ? c & 0x1f
				: length == 3            ? c & 0x0f
										 : c & 0x07;
			bool valid = length > 0 && i + length <= text.size();
			for (int k = 1; valid && k < length; k++) {
				unsigned char next = (unsigned char)text[i + k];
				valid = (next & 0xc0) == 0x80;
				point = (point << 6) | (next & 0x3f);
			}
			// Only the one byte is given up, and decoding goes on at the next, so a broken
			// sequence cannot swallow the good letter after it: 0xc3 followed by "a" gives U+FFFD
			// and then "a".
			if (!valid) {
				points.push_back(0xfffd);
				i++;
				continue;
			}
			points.push_back(point);
			i += length;
		}
		return points;
	}

	// Punycode (RFC 3492) of one label with letters beyond ASCII.
	std::string punycode(const std::vector<uint32_t>& input)
	{
		const uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
		auto digit = [](uint32_t d) { return (char)(d < 26 ? 'a' + d : '0' + d - 26); };
		auto adapt = [&](uint64_t delta, uint64_t points, bool first) {
			delta = first ? delta / damp : delta / 2;
			delta += delta / points;
			uint32_t k = 0;
			while (delta > ((base - tmin) * tmax) / 2) {
				delta /= base - tmin;
				k += base;
			}
			return (uint32_t)(k + (base - tmin + 1) * delta / (delta + skew));
		};
		std::string output;
		for (uint32_t c : input) {
			if (c < 0x80)
				output += lower((char)c);
		}
		size_t basic = output.size(), handled = basic;
		if (basic > 0)
			output += '-';
		uint32_t n = 0x80, bias = 72;
		uint64_t delta = 0;
		// Each round takes the smallest code point not yet written and adds all its occurrences,
		// so handled also counts the letters below n. While it is short of the input's size there
		// is a letter of n or more left, and m always finds one.
		while (handled < input.size()) {
			uint32_t m = UINT32_MAX;
			for (uint32_t c : input) {
				if (c >= n && c < m)
					m = c;
			}
			delta += (uint64_t)(m - n) * (handled + 1);
			n = m;
			for (uint32_t c : input) {
				if (c < n)
					delta++;
				if (c != n)
					continue;
				// The delta is written in digits whose base depends on the bias. For "bücher",
				// "bcher-" is out already and delta is (252 - 128) * 6 + 1 = 745. That gives digit
				// 10, "k", then 21, "v", then 0, "a", so the label ends up as "xn--bcher-kva".
				uint64_t q = delta;
				for (uint32_t k = base;; k += base) {
					uint32_t t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
					if (q < t)
						break;
					output += digit((uint32_t)(t + (q - t) % (base - t)));
					q = (q - t) / (base - t);
				}
				output += digit((uint32_t)q);
				bias = adapt(delta, handled + 1, handled == basic);
				delta = 0;
				handled++;
			}
			delta++;
			n++;
		}
		return "xn--" + output;
	}

	// The list, loaded with its library at the first link whose site is
	// checked.
	const psl_ctx_t* suffixes()
	{
		// Set once for the whole process, a failure included, so callers may ask again cheaply.
		// The list built into the library is preferred, and another one is looked for only when
		// there is none.
		static const psl_ctx_t* list = [] {
			const PslLibrary* psl = psl_library();
			if (psl == NULL)
				return (const psl_ctx_t*)NULL;
			return psl->psl_builtin() != NULL ? psl->psl_builtin() : psl->psl_latest(NULL);
		}();
		return list;
	}

	bool is_scheme(const std::string& text, size_t colon)
	{
		if (colon == 0 || colon == std::string::npos)
			return false;
		for (size_t i = 0; i < colon; i++) {
			char c = lower(text[i]);
			bool letter = c >= 'a' && c <= 'z';
			if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
				return false;
		}
		return true;
	}

	// Where the host of a URL is within it; false for one without a host.
	bool find_host(const std::string& url, size_t* start, size_t* end)
	{
		size_t colon = url.find(':');
		size_t slash = url.find_first_of("/?#");
		bool scheme = is_scheme(url, colon) && (slash == std::string::npos || colon < slash);
		size_t rest = scheme ? colon + 1 : 0;
		if (scheme && strncasecmp(url.c_str(), "mailto:", 7) == 0) {
			size_t stop = url.find_first_of(",?", rest);
			if (stop == std::string::npos)
				stop = url.size();
			size_t at = url.rfind('@', stop);
			if (at == std::string::npos || at < rest)
				return false;
			*start = at + 1;
			*end = stop;
			return *end > *start;
		}
		// Browsers read a backslash after the scheme as a slash.
		if (url.size() < rest + 2 || (url[rest] != '/' && url[rest] != '\\')
			|| (url[rest + 1] != '/' && url[rest + 1] != '\\'))
			return false;
		size_t authority = rest + 2;
		size_t stop = url.find_first_of("/\\?#", authority);
		if (stop == std::string::npos)
			stop = url.size();
		size_t at = url.rfind('@', stop);
		size_t host = at != std::string::npos && at >= authority ? at + 1 : authority;
		size_t hostEnd = stop;
		// An IPv6 address has colons of its own, so its host ends at the bracket: "[::1]:80" gives
		// "[::1]".
		if (host < stop && url[host] == '[') {
			size_t close = url.find(']', host);
			hostEnd = close != std::string::npos && close < stop ? close + 1 : stop;
		} else {
			size_t port = url.find(':', host);
			if (port != std::string::npos && port < stop)
				hostEnd = port;
		}
		*start = host;
		*end = hostEnd;
		return hostEnd > host;
	}

	// Decoding comes first, so that letters written as percent codes reach AsciiHost as whole
	// UTF-8: "b%C3%BCcher" becomes "xn--bcher-kva". Final dots go after it, so one written as
	// "%2e" goes too; a host of nothing but dots comes out empty.
	std::string clean_host(const std::string& raw)
	{
		std::string host;
		for (size_t i = 0; i < raw.size(); i++) {
			int high, low;
			if (raw[i] == '%' && i + 2 < raw.size() && (high = kit_hex_digit(raw[i + 1])) >= 0
				&& (low = kit_hex_digit(raw[i + 2])) >= 0) {
				host += (char)(high * 16 + low);
				i += 2;
			} else
				host += raw[i];
		}
		while (!host.empty() && host.back() == '.')
			host.pop_back();
		return PageLink::AsciiHost(host);
	}

	// A domain name as a reader takes one in text: two labels at least,
	// letters, digits and hyphens, ending in a known top-level domain (or
	// one of the names kept for examples), or an IPv4 address.
	bool looks_like_domain(const std::string& host)
	{
		if (host.empty() || host.size() > 253 || host.front() == '.'
			|| host.find("..") != std::string::npos)
			return false;
		size_t dots = 0;
		bool numeric = true;
		for (char c : host) {
			bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
			if (!ok)
				return false;
			dots += c == '.';
			numeric = numeric && ((c >= '0' && c <= '9') || c == '.');
		}
		if (numeric)
			return dots == 3;
		if (dots == 0)
			return false;
		std::string top = host.substr(host.rfind('.') + 1);
		static const char* const kReserved[] = {"example", "test", "invalid", "localhost", NULL};
		for (const char* const* name = kReserved; *name != NULL; name++) {
			if (top == *name)
				return true;
		}
		if (top.size() < 2 || (top[0] >= '0' && top[0] <= '9'))
			return false;
		// Without the list any ending is taken. With it, the default rule that makes every
		// unlisted ending a suffix is turned off, or "report.docx" would pass as a domain.
		return suffixes() == NULL
			|| psl_library()->psl_is_public_suffix2(suffixes(), top.c_str(),
				PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE);
	}

} // namespace

std::string PageLink::AsciiHost(const std::string& host)
{
	std::string ascii;
	size_t start = 0;
	// The bound includes the size itself, so an empty label after a last dot is still taken and
	// the dots of the host are all kept.
	while (start <= host.size()) {
		size_t dot = host.find('.', start);
		if (dot == std::string::npos)
			dot = host.size();
		std::string label = host.substr(start, dot - start);
		bool plain = true;
		for (char& c : label) {
			c = lower(c);
			plain = plain && (unsigned char)c < 0x80;
		}
		if (!plain) {
			std::vector<uint32_t> points = code_points(label);
			if (points.size() <= kMaxLabelCharacters)
				label = punycode(points);
		}
		if (start > 0)
			ascii += '.';
		ascii += label;
		start = dot + 1;
	}
	return ascii;
}

std::string PageLink::HostOf(const std::string& url)
{
	size_t start, end;
	if (!find_host(url, &start, &end))
		return std::string();
	return clean_host(url.substr(start, end - start));
}

std::string PageLink::NamedHost(const std::string& text)
{
	std::string t = trimmed(text);
	// Brackets and quotes around it, a full stop after it.
	while (t.size() >= 2
		&& ((t.front() == '<' && t.back() == '>') || (t.front() == '(' && t.back() == ')')
			|| (t.front() == '"' && t.back() == '"') || (t.front() == '[' && t.back() == ']')))
		t = trimmed(t.substr(1, t.size() - 2));
	while (!t.empty() && (t.back() == '.' || t.back() == ',' || t.back() == ';' || t.back() == '!'))
		t.pop_back();
	size_t length;
	for (size_t i = 0; i < t.size(); i++) {
		if (is_space(t, i, &length))
			return std::string(); // a sentence, not an address
	}
	size_t colon = t.find(':');
	size_t slash = t.find_first_of("/?#");
	if (is_scheme(t, colon) && (slash == std::string::npos || colon < slash)) {
		std::string host = HostOf(t);
		// The colon lets a bracketed IPv6 host through, which looks_like_domain refuses for its
		// brackets.
		return looks_like_domain(host) || host.find(':') != std::string::npos ? host
																			  : std::string();
	}
	size_t stop = t.find_first_of("/\\?#");
	std::string name = t.substr(0, stop);
	size_t at = name.rfind('@');
	if (at != std::string::npos)
		name = name.substr(at + 1);
	size_t port = name.find(':');
	if (port != std::string::npos)
		name = name.substr(0, port);
	std::string host = clean_host(name);
	return looks_like_domain(host) ? host : std::string();
}

bool PageLink::SameSite(const std::string& a, const std::string& b)
{
	// Comes before the list is asked, so equal addresses, and equal hosts when the list is not
	// there, are one site.
	if (a == b)
		return true;
	if (a.empty() || b.empty() || suffixes() == NULL)
		return false;
	// The result is NULL for a host that is itself a public suffix, such as "co.uk", and two of
	// those are not one site. The library's table is there whenever suffixes() is not NULL, as the
	// list came from it.
	const char* siteA = psl_library()->psl_registrable_domain(suffixes(), a.c_str());
	const char* siteB = psl_library()->psl_registrable_domain(suffixes(), b.c_str());
	return siteA != NULL && siteB != NULL && strcmp(siteA, siteB) == 0;
}

PageLink PageLink::Describe(const std::string& href, const std::string& text)
{
	PageLink link;
	// A space left in front would keep the text before the colon from being read as a scheme.
	std::string url = trimmed(href);
	size_t start, end;
	if (!find_host(url, &start, &end)) {
		link.before = url;
		return link;
	}
	link.host = clean_host(url.substr(start, end - start));
	if (link.host.empty()) {
		link.before = url; // "https://./", say: no host to stress
		return link;
	}
	// Both pieces are cut from the target as written, while the host between them is the cleaned
	// one, so Whole() may differ from href in the host's spelling.
	link.before = url.substr(0, start);
	link.after = url.substr(end);
	std::string named = NamedHost(text);
	if (!named.empty() && !SameSite(named, link.host))
		link.claimed = named;
	return link;
}

} // namespace kit
