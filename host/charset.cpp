/*
 * Brings text in a labelled charset to well-formed UTF-8. A label is first mapped to a name iconv
 * accepts, ISO-2022-JP bytes are rewritten as EUC-JP, and iconv then converts, with a replacement
 * character for each byte it refuses. Where the label is of no use, the bytes themselves decide
 * between UTF-8 and WINDOWS-1252; where conversion fails, they are read as UTF-8 and repaired. The
 * only state kept between calls is each thread's last label looked up.
 */
#include "host/charset.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>
#include <strings.h>

namespace charset {

namespace {

	// U+FFFD, the replacement character, in UTF-8.
	const char kReplacement[] = "\xef\xbf\xbd";

	// The length of the well-formed UTF-8 sequence at text, or 0 when it is
	// ill-formed; *bad is then the length of its maximal ill-formed subpart.
	size_t sequence_length(const unsigned char* text, size_t length, size_t* bad)
	{
		// The first byte is read unchecked, so length must be at least 1; the callers' loops see
		// to that.
		unsigned char c = text[0];
		*bad = 1;
		if (c < 0x80)
			return 1;
		size_t need;
		unsigned char low = 0x80, high = 0xbf;
		// C0 and C1 are left out because they could only begin overlong forms of ASCII.
		if (c >= 0xc2 && c <= 0xdf)
			need = 1;
		else if (c >= 0xe0 && c <= 0xef) {
			need = 2;
			// After E0, a second byte below A0 would be an overlong form.
			if (c == 0xe0)
				low = 0xa0;
			else if (c == 0xed)
				high = 0x9f; // no surrogates
		} else if (c >= 0xf0 && c <= 0xf4) {
			need = 3;
			// F0 needs 90 or more to avoid an overlong form, and F4 at most 8F to stay within
			// U+10FFFF.
			if (c == 0xf0)
				low = 0x90;
			else if (c == 0xf4)
				high = 0x8f;
		} else
			return 0;
		// For E2 82 41 the second byte passes and the third does not, so *bad is 2: the caller
		// replaces E2 82 once and goes on at 41.
		for (size_t i = 1; i <= need; i++) {
			if (i >= length || text[i] < low || text[i] > high)
				return 0;
			*bad = i + 1;
			// The narrowed range holds for the second byte only.
			low = 0x80;
			high = 0xbf;
		}
		return need + 1;
	}

	struct Alias {
		const char* label;
		const char* name;
	};

	// Labels whose senders write in a superset of the charset named, and
	// the names iconv does not know.
	const Alias kAliases[] = {
		{"us-ascii", "WINDOWS-1252"},
		{"ascii", "WINDOWS-1252"},
		{"ansi_x3.4-1968", "WINDOWS-1252"},
		{"iso-8859-1", "WINDOWS-1252"},
		{"iso8859-1", "WINDOWS-1252"},
		{"iso_8859-1", "WINDOWS-1252"},
		{"latin1", "WINDOWS-1252"},
		{"l1", "WINDOWS-1252"},
		{"cp819", "WINDOWS-1252"},
		{"x-cp1252", "WINDOWS-1252"},
		{"iso-8859-9", "WINDOWS-1254"},
		{"latin5", "WINDOWS-1254"},
		{"iso-8859-11", "WINDOWS-874"},
		{"tis-620", "WINDOWS-874"},
		{"shift_jis", "CP932"},
		{"shift-jis", "CP932"},
		{"sjis", "CP932"},
		{"x-sjis", "CP932"},
		{"ms_kanji", "CP932"},
		{"csshiftjis", "CP932"},
		{"windows-31j", "CP932"},
		{"euc-kr", "CP949"},
		{"ks_c_5601-1987", "CP949"},
		{"ks_c_5601-1989", "CP949"},
		{"ksc5601", "CP949"},
		{"ksc_5601", "CP949"},
		{"korean", "CP949"},
		{"windows-949", "CP949"},
		{"x-windows-949", "CP949"},
		{"gb2312", "GB18030"},
		{"gb_2312-80", "GB18030"},
		{"csgb2312", "GB18030"},
		{"euc-cn", "GB18030"},
		{"x-euc-cn", "GB18030"},
		{"chinese", "GB18030"},
		{"gbk", "GB18030"},
		{"x-gbk", "GB18030"},
		{"cp936", "GB18030"},
		{"windows-936", "GB18030"},
		{"big5", "BIG5-HKSCS"},
		{"x-x-big5", "BIG5-HKSCS"},
		{"cn-big5", "BIG5-HKSCS"},
		{"csbig5", "BIG5-HKSCS"},
		{"utf8", "UTF-8"},
		{"unicode-1-1-utf-8", "UTF-8"},
		{"x-unicode20utf8", "UTF-8"},
	};

	// The label without quotes, spaces and an RFC 2231 language ("utf-8*en").
	std::string clean(const std::string& label)
	{
		size_t start = label.find_first_not_of(" \t\"'");
		if (start == std::string::npos)
			return "";
		size_t end = label.find_last_not_of(" \t\"'");
		std::string text = label.substr(start, end - start + 1);
		size_t star = text.find('*');
		if (star != std::string::npos)
			text.erase(star);
		return text;
	}

	bool iconv_knows(const std::string& name)
	{
		// Opening a converter is the test; it is closed again at once.
		iconv_t cd = iconv_open("UTF-8", name.c_str());
		if (cd == (iconv_t)-1)
			return false;
		iconv_close(cd);
		return true;
	}

	// Converts with iconv; false when the charset cannot be converted from.
	bool convert(const char* bytes, size_t length, const std::string& name, std::string* out)
	{
		iconv_t cd = iconv_open("UTF-8", name.c_str());
		if (cd == (iconv_t)-1)
			return false;
		char buffer[4096];
		char* in = const_cast<char*>(bytes);
		size_t left = length;
		while (left > 0) {
			char* next = buffer;
			size_t room = sizeof buffer;
			size_t done = iconv(cd, &in, &left, &next, &room);
			// What was converted before a stop is in the buffer even when iconv reports an error,
			// so it is appended before the result is looked at.
			out->append(buffer, next - buffer);
			// E2BIG only means that the buffer is full: the next round goes on with it emptied.
			if (done != (size_t)-1 || errno == E2BIG)
				continue;
			// A byte that is no character of the charset, or a sequence cut
			// at the end: one replacement, and on after it.
			out->append(kReplacement);
			// Stepping over one byte guarantees progress, so the loop ends on any input.
			in++;
			left--;
		}
		char* next = buffer;
		size_t room = sizeof buffer;
		iconv(cd, NULL, NULL, &next, &room); // a stateful charset's closing
		out->append(buffer, next - buffer);
		iconv_close(cd);
		return true;
	}

	// ISO-2022-JP (RFC 1468, with code page 50221's katakana shifts) as
	// EUC-JP: the same JIS X 0208 and 0212 rows with their high bits set.
	std::string jis_as_euc(const std::string& bytes)
	{
		enum { kASCII, kKanji, kSupplement, kKatakana } mode = kASCII;
		std::string out;
		out.reserve(bytes.size());
		for (size_t i = 0; i < bytes.size(); i++) {
			unsigned char c = bytes[i];
			if (c == 0x1b) {
				// Near the end of the text this may be shorter than three bytes; the comparisons
				// then simply fail.
				std::string escape = bytes.substr(i + 1, 3);
				if (escape.compare(0, 2, "(B") == 0 || escape.compare(0, 2, "(J") == 0) {
					mode = kASCII;
					// Moves to the last byte of the escape; the loop's own step passes it.
					i += 2;
				} else if (escape.compare(0, 2, "(I") == 0) {
					mode = kKatakana;
					i += 2;
				} else if (escape.compare(0, 2, "$@") == 0 || escape.compare(0, 2, "$B") == 0) {
					mode = kKanji;
					i += 2;
				} else if (escape == "$(D") {
					mode = kSupplement;
					i += 3;
				} else
					out += (char)c;
				continue;
			}
			// Shift out selects katakana; shift in always returns to ASCII, whatever the mode was
			// before.
			if (c == 0x0e || c == 0x0f) {
				mode = c == 0x0e ? kKatakana : kASCII;
				continue;
			}
			bool graphic = c >= 0x21 && c <= 0x7e;
			// EUC-JP writes half-width katakana as 8E and the byte with its high bit set: 31
			// becomes 8E B1.
			if (mode == kKatakana && c >= 0x21 && c <= 0x5f) {
				out += '\x8e';
				out += (char)(c | 0x80);
			} else if ((mode == kKanji || mode == kSupplement) && graphic && i + 1 < bytes.size()
				&& (unsigned char)bytes[i + 1] >= 0x21 && (unsigned char)bytes[i + 1] <= 0x7e) {
				// A pair such as 24 22 becomes A4 A2; one from the supplementary set also needs 8F
				// in front.
				if (mode == kSupplement)
					out += '\x8f';
				out += (char)(c | 0x80);
				out += (char)(bytes[++i] | 0x80);
			} else
				out += (char)c;
		}
		return out;
	}

} // namespace

// Returns the name to give iconv and may rewrite the bytes to suit it, so the two must be used
// together. An empty name means that the label is of no use, and the bytes are then unchanged.
std::string prepare(const std::string& label, std::string* bytes)
{
	std::string name = iconv_name(label);
	if (strcasecmp(name.c_str(), "ISO-2022-JP") == 0 || strcasecmp(name.c_str(), "CSISO2022JP") == 0
		|| strcasecmp(name.c_str(), "ISO2022JP") == 0) {
		*bytes = jis_as_euc(*bytes);
		return "EUC-JP-MS";
	}
	return name;
}

std::string iconv_name(const std::string& label)
{
	std::string text = clean(label);
	if (text.empty())
		return "";
	// The aliases come before iconv is asked, since it may know a label such as iso-8859-1 itself
	// and would then convert by the narrower charset.
	for (const Alias& alias : kAliases) {
		if (strcasecmp(text.c_str(), alias.label) == 0)
			return alias.name;
	}
	// Names iconv would take as options or files.
	if (text.find_first_of("/,") != std::string::npos || text.size() > 64)
		return "";
	// A field of many words asks of one label again and again.
	static thread_local std::string lastLabel, lastName;
	// The text is not empty here, so the empty initial label never matches. A refused label is
	// remembered too, as an empty name.
	if (text != lastLabel) {
		lastName = iconv_knows(text) ? text : "";
		lastLabel = text;
	}
	return lastName;
}

bool is_utf8(const char* bytes, size_t length)
{
	const unsigned char* text = (const unsigned char*)bytes;
	size_t i = 0, bad;
	while (i < length) {
		size_t n = sequence_length(text + i, length - i, &bad);
		if (n == 0)
			return false;
		i += n;
	}
	return true;
}

std::string valid_utf8(const char* bytes, size_t length)
{
	const unsigned char* text = (const unsigned char*)bytes;
	std::string out;
	out.reserve(length);
	size_t i = 0, bad;
	while (i < length) {
		size_t n = sequence_length(text + i, length - i, &bad);
		if (n == 0) {
			out.append(kReplacement);
			// At least 1 even for a stray byte, so the loop moves on.
			i += bad;
		} else {
			out.append(bytes + i, n);
			i += n;
		}
	}
	return out;
}

std::string to_utf8(const char* bytes, size_t length, const std::string& label)
{
	std::string text(bytes, length);
	std::string name = prepare(label, &text);
	// Without a usable label, bytes that are well-formed UTF-8 are taken as that, and others as
	// WINDOWS-1252.
	if (name.empty())
		name = is_utf8(bytes, length) ? "UTF-8" : "WINDOWS-1252";
	std::string out;
	// UTF-8 does not go through iconv, so ill-formed input gets one replacement for each
	// ill-formed subpart rather than for each byte refused.
	if (strcasecmp(name.c_str(), "UTF-8") == 0)
		out = valid_utf8(bytes, length);
	else if (!convert(text.data(), text.size(), name, &out) || !is_utf8(out.data(), out.size()))
		out = valid_utf8(bytes, length);
	// A leading byte order mark is dropped, since it is not part of the text.
	if (out.compare(0, 3, "\xef\xbb\xbf") == 0)
		out.erase(0, 3);
	return out;
}

} // namespace charset
