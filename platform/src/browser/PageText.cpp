/*
 * Turns a page's raw bytes into UTF-8 text with no NUL and no ill-formed sequence in it. ToUTF8
 * lets Sniff look for a byte-order mark and then a meta label, and asks IsUTF8 when neither gives
 * a known encoding. UTF-8 input goes straight to AppendValidUTF8; other encodings pass through
 * iconv in convert and then through the same function. The checking rests on ValidLength, which
 * skips good runs quickly, and on sequence_at, which judges one sequence at a time.
 */
#include "browser/PageText.h"

#include <errno.h>
#include <stdint.h>
#include <iconv.h>
#include <string.h>
#include <strings.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kit {

namespace {

	const char kReplacement[] = "\xef\xbf\xbd"; // U+FFFD
	const size_t kPrescanBytes = 1024;

	// The slash counts as a space because it separates attributes in a tag too.
	bool is_space(char c)
	{
		return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/';
	}

	// Only A to Z change, whatever the locale, so bytes of 0x80 and up pass through untouched.
	std::string lower(std::string text)
	{
		for (char& c : text) {
			if (c >= 'A' && c <= 'Z')
				c += 'a' - 'A';
		}
		return text;
	}

	// A label as a page writes it, to the name iconv knows, or empty for one
	// it does not know. Labels that browsers read as another encoding
	// (Latin-1 as Windows-1252, UTF-16 in a <meta>, which a byte-order mark
	// would have told) are read so here.
	std::string encoding_for_label(std::string label)
	{
		size_t start = 0;
		while (start < label.size() && (label[start] == ' ' || label[start] == '\t'))
			start++;
		size_t end = label.size();
		while (end > start && (label[end - 1] == ' ' || label[end - 1] == '\t'))
			end--;
		label = lower(label.substr(start, end - start));
		static const char* const kUTF8[] = {"utf-8", "utf8", "unicode-1-1-utf-8", "utf-16",
			"utf-16le", "utf-16be", "unicode", NULL};
		static const char* const kWindows1252[] = {"us-ascii", "ascii", "iso-8859-1", "iso8859-1",
			"iso_8859-1", "latin1", "l1", "cp1252", "windows-1252", "x-cp1252", "cp819", "ibm819",
			"iso-ir-100", NULL};
		for (const char* const* l = kUTF8; *l != NULL; l++) {
			if (label == *l)
				return "UTF-8";
		}
		for (const char* const* l = kWindows1252; *l != NULL; l++) {
			if (label == *l)
				return "WINDOWS-1252";
		}
		if (label == "gb2312" || label == "x-gbk")
			return "GBK";
		if (label.empty() || label.size() > 40)
			return "";
		// Only names made of these characters reach iconv_open. A slash is refused, since some
		// converters read what follows "//" as options, as in "//IGNORE".
		for (char c : label) {
			bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
				|| c == '.' || c == ':';
			if (!ok)
				return "";
		}
		// Opening a converter is the test of whether iconv knows the name. This one is closed at
		// once; convert opens its own.
		iconv_t probe = iconv_open("UTF-8", label.c_str());
		if (probe == (iconv_t)-1)
			return "";
		iconv_close(probe);
		// Names go out in upper case, like the constants above: "koi8-r" is returned as "KOI8-R".
		for (char& c : label)
			c = (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
		return label;
	}

	// One attribute of a tag from p: name and value, lower-cased name.
	const char* read_attribute(const char* p, const char* end, std::string* name,
		std::string* value)
	{
		name->clear();
		value->clear();
		while (p < end && is_space(*p))
			p++;
		while (p < end && *p != '=' && *p != '>' && !is_space(*p))
			*name += *p++;
		*name = lower(*name);
		while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
			p++;
		// An attribute without "=" ends here with an empty value, and p stands at the next name or
		// at the ">".
		if (p >= end || *p != '=')
			return p;
		p++;
		while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
			p++;
		if (p < end && (*p == '"' || *p == '\'')) {
			char quote = *p++;
			// Inside quotes a ">" or a space belongs to the value. Without a closing quote the
			// value runs to the end of the bytes.
			while (p < end && *p != quote)
				*value += *p++;
			if (p < end)
				p++;
		} else {
			while (p < end && *p != '>' && !is_space(*p))
				*value += *p++;
		}
		return p;
	}

	// The "charset=" of a Content-Type value.
	std::string charset_of_content(const std::string& content)
	{
		std::string text = lower(content);
		// In "text/html; charset=koi8-r" the word is found at 11, at moves to the "=" at 18, and
		// the label is the six bytes from 19 up to 25.
		size_t at = text.find("charset");
		if (at == std::string::npos)
			return "";
		at += 7;
		while (at < text.size() && text[at] == ' ')
			at++;
		if (at >= text.size() || text[at] != '=')
			return "";
		at++;
		while (at < text.size() && text[at] == ' ')
			at++;
		if (at < text.size() && (text[at] == '"' || text[at] == '\''))
			at++;
		size_t end = at;
		while (end < text.size() && text[end] != ';' && text[end] != '"' && text[end] != '\''
			&& text[end] != ' ')
			end++;
		return text.substr(at, end - at);
	}

	// The label of the first <meta> that names one, in the bytes given.
	std::string meta_label(const char* p, const char* end)
	{
		while (p < end) {
			const char* lt = (const char*)memchr(p, '<', end - p);
			if (lt == NULL)
				return "";
			p = lt + 1;
			// A meta inside a comment declares nothing, so the comment is skipped whole; one that
			// is never closed hides all that follows it.
			if (end - lt >= 4 && memcmp(lt, "<!--", 4) == 0) {
				const char* close = (const char*)memmem(lt + 4, end - lt - 4, "-->", 3);
				if (close == NULL)
					return "";
				p = close + 3;
				continue;
			}
			// The byte after the name must be a separator, or a tag such as "metadata" would pass
			// for a meta.
			if (end - lt < 6 || strncasecmp(lt + 1, "meta", 4) != 0 || !is_space(lt[5]))
				continue;
			p = lt + 5;
			std::string charset, content;
			bool httpEquiv = false;
			std::string name, value;
			// The tag is read to its end before it is judged, because http-equiv may come after
			// content. Of repeated charset or content attributes the first non-empty one counts.
			while (p < end && *p != '>') {
				const char* next = read_attribute(p, end, &name, &value);
				if (name == "charset" && charset.empty())
					charset = value;
				else if (name == "content" && content.empty())
					content = value;
				else if (name == "http-equiv" && lower(value) == "content-type")
					httpEquiv = true;
				if (next == p)
					next++;
				p = next;
			}
			if (!charset.empty())
				return charset;
			if (httpEquiv) {
				std::string label = charset_of_content(content);
				if (!label.empty())
					return label;
			}
		}
		return "";
	}

	// The length of the whole, valid sequence at p (a NUL is none), or 0
	// and in ill the bytes the ill-formed one takes: the longest start of a
	// valid one, or one byte.
	size_t sequence_at(const unsigned char* p, const unsigned char* end, size_t* ill)
	{
		unsigned char c = *p;
		*ill = 1;
		if (c < 0x80)
			return c != 0 ? 1 : 0;
		size_t need = 0;
		unsigned char low = 0x80, high = 0xbf;
		if (c >= 0xc2 && c <= 0xdf) {
			need = 1;
		} else if (c >= 0xe0 && c <= 0xef) {
			need = 2;
			// The second byte has a narrower range after some leads: 0xe0 and 0xf0 rule out
			// overlong forms, 0xed the surrogates, and 0xf4 values over U+10FFFF.
			low = c == 0xe0 ? 0xa0 : 0x80;
			high = c == 0xed ? 0x9f : 0xbf;
		} else if (c >= 0xf0 && c <= 0xf4) {
			need = 3;
			low = c == 0xf0 ? 0x90 : 0x80;
			high = c == 0xf4 ? 0x8f : 0xbf;
		}
		// Bytes 0x80 to 0xc1 and 0xf5 to 0xff start no sequence, so each is ill-formed by itself.
		if (need == 0)
			return 0;
		size_t got = 1;
		// For 0xe2 0x82 0x41 need is 2 and the loop stops at 0x41 with got at 2. ill is then 2, so
		// a single U+FFFD stands for both bytes and the "A" is kept.
		while (got <= need && p + got < end) {
			unsigned char next = p[got];
			if (next < low || next > high)
				break;
			low = 0x80;
			high = 0xbf;
			got++;
		}
		if (got == need + 1)
			return got;
		*ill = got;
		return 0;
	}

	std::string convert(const char* bytes, size_t length, const std::string& encoding)
	{
		iconv_t cd = iconv_open("UTF-8", encoding.c_str());
		std::string text;
		if (cd == (iconv_t)-1) {
			PageText::AppendValidUTF8((const char*)bytes, length, &text);
			return text;
		}
		std::string converted;
		// A first guess at the size. 1000 bytes get 1516 bytes of room; Cyrillic from a one-byte
		// encoding may need 2000, and E2BIG then doubles the room to 3032.
		converted.resize(length + length / 2 + 16);
		char* in = const_cast<char*>(bytes);
		size_t inLeft = length;
		size_t used = 0;
		while (inLeft > 0) {
			char* out = &converted[used];
			size_t outLeft = converted.size() - used;
			size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
			// iconv moves its pointers past what it converted even when it then fails, so used is
			// brought up to date before the error is looked at.
			used = converted.size() - outLeft;
			if (result != (size_t)-1)
				break;
			if (errno == E2BIG) {
				converted.resize(converted.size() * 2);
			} else if (errno == EILSEQ) {
				// in stands at the sequence that failed. Skipping one byte of it keeps the loop
				// moving and lets the next byte start a character.
				if (converted.size() - used < 3)
					converted.resize(converted.size() * 2);
				memcpy(&converted[used], kReplacement, 3);
				used += 3;
				in++;
				inLeft--;
			} else {
				// A sequence cut by the end of the page.
				if (converted.size() - used < 3)
					converted.resize(converted.size() + 3);
				memcpy(&converted[used], kReplacement, 3);
				used += 3;
				break;
			}
		}
		iconv_close(cd);
		converted.resize(used);
		// Converters pass NULs on; the engine must not see them.
		PageText::AppendValidUTF8((const char*)converted.data(), converted.size(), &text);
		return text;
	}

} // namespace

size_t PageText::ValidLength(const char* bytes, size_t length)
{
	const unsigned char* start = (const unsigned char*)bytes;
	const unsigned char* p = start;
	const unsigned char* end = start + length;
	while (p < end) {
		// Runs of ASCII without a NUL, most of a page, a block at a time.
#ifdef __SSE2__
		const __m128i zero = _mm_setzero_si128();
		while (end - p >= 32) {
			__m128i a = _mm_loadu_si128((const __m128i*)p);
			__m128i b = _mm_loadu_si128((const __m128i*)(p + 16));
			__m128i nul = _mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero));
			// The mask has a bit for each byte with its top bit set: non-ASCII bytes have it
			// themselves, and NULs get it from the 0xff of the comparison.
			if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), nul)) != 0)
				break;
			p += 32;
		}
#endif
		const uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
		uint64_t word;
		while (end - p >= 8) {
			// Subtracting kOnes sets the top bit of a zero byte, and the word itself shows the top
			// bits of non-ASCII bytes. The memcpy allows a load from any alignment.
			memcpy(&word, p, 8);
			if (((word | ((word - kOnes) & ~word)) & kHighs) != 0)
				break;
			p += 8;
		}
		if (p >= end)
			break;
		size_t ill;
		// One character is stepped over by itself, then the wide tests start again from the byte
		// after it. A NUL gives 0 and ends the count.
		size_t whole = sequence_at(p, end, &ill);
		if (whole == 0)
			break;
		p += whole;
	}
	return p - start;
}

void PageText::AppendValidUTF8(const char* bytes, size_t length, std::string* out)
{
	out->reserve(out->size() + length);
	const char* end = bytes + length;
	while (bytes < end) {
		size_t valid = ValidLength(bytes, end - bytes);
		out->append(bytes, valid);
		bytes += valid;
		if (bytes >= end)
			break;
		size_t ill;
		// ValidLength stopped at a NUL or an ill-formed sequence, and ill is at least 1, so the
		// loop moves on. "a", NUL, "b" becomes five bytes, three of them the U+FFFD.
		sequence_at((const unsigned char*)bytes, (const unsigned char*)end, &ill);
		out->append(kReplacement);
		bytes += ill;
	}
}

std::string PageText::Sniff(const char* bytes, size_t length, size_t* bomLength)
{
	const unsigned char* b = (const unsigned char*)bytes;
	*bomLength = 0;
	if (length >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf) {
		*bomLength = 3;
		return "UTF-8";
	}
	if (length >= 2 && b[0] == 0xfe && b[1] == 0xff) {
		*bomLength = 2;
		return "UTF-16BE";
	}
	if (length >= 2 && b[0] == 0xff && b[1] == 0xfe) {
		*bomLength = 2;
		return "UTF-16LE";
	}
	std::string label = meta_label(bytes,
		bytes + (length < kPrescanBytes ? length : kPrescanBytes));
	return label.empty() ? label : encoding_for_label(label);
}

bool PageText::IsUTF8(const char* bytes, size_t length)
{
	const unsigned char* p = (const unsigned char*)bytes;
	const unsigned char* end = p + length;
	while (p < end) {
		// ValidLength stops at NULs as well as at bad bytes; only the NULs may be stepped over
		// here.
		p += ValidLength((const char*)p, end - p);
		if (p >= end)
			break;
		if (*p != 0)
			return false;
		p++;
	}
	return true;
}

std::string PageText::ToUTF8(const char* bytes, size_t length, std::string* encoding)
{
	size_t bom;
	std::string found = Sniff(bytes, length, &bom);
	bytes += bom;
	length -= bom;
	// A lone 0xe9 before a space is not UTF-8, so an undeclared page holding it is read as
	// Windows-1252, where it is "é".
	if (found.empty())
		found = IsUTF8(bytes, length) ? "UTF-8" : "WINDOWS-1252";
	if (encoding != NULL)
		*encoding = found;
	if (found == "UTF-8") {
		std::string text;
		PageText::AppendValidUTF8((const char*)bytes, length, &text);
		return text;
	}
	return convert(bytes, length, found);
}

} // namespace kit
