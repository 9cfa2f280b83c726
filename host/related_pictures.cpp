/*
 * Rewrites an HTML page so that references to the pictures of its message become data: URLs
 * holding the pictures themselves. rewrite scans the page once, lets value_at find the value of a
 * src or background attribute or a CSS url(...), and asks find which picture it names by
 * Content-ID or location. A picture that passes drawable and the size limits is encoded by
 * data_url and put in place of the value; other references stay as they are. inline_pictures wraps
 * this for two kinds of buffer and changes the page only when a reference was replaced.
 */
#include "host/related_pictures.h"

#include <string.h>

#include <kit/Digits.h>

namespace relatedpictures {

namespace {

	// Folds ASCII letters only, whatever the locale; bytes of UTF-8 sequences pass unchanged.
	char lower(char c)
	{
		return c >= 'A' && c <= 'Z' ? (char)(c + 'a' - 'A') : c;
	}

	bool is_space(char c)
	{
		return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
	}

	bool is_name_char(char c)
	{
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
			|| c == '-' || c == '_';
	}

	// Only the page's bytes are folded, so word has to be given in lower case.
	bool starts_with(const char* bytes, size_t length, size_t at, const char* word)
	{
		size_t size = strlen(word);
		// The first test keeps the unsigned subtraction in the second from wrapping around.
		if (at > length || length - at < size)
			return false;
		for (size_t i = 0; i < size; i++) {
			if (lower(bytes[at + i]) != word[i])
				return false;
		}
		return true;
	}

	bool equal_ignoring_case(const std::string& a, const std::string& b)
	{
		if (a.size() != b.size())
			return false;
		for (size_t i = 0; i < a.size(); i++) {
			if (lower(a[i]) != lower(b[i]))
				return false;
		}
		return true;
	}

	std::string percent_decoded(const std::string& text)
	{
		std::string result;
		for (size_t i = 0; i < text.size(); i++) {
			// Both digits have to be there: a%20b becomes "a b", while a % with fewer than two hex
			// digits after it is copied as it stands. A high digit of -1 keeps the low one from
			// being read.
			int high = i + 2 < text.size() && text[i] == '%' ? kit_hex_digit(text[i + 1]) : -1;
			int low = high >= 0 ? kit_hex_digit(text[i + 2]) : -1;
			if (low >= 0) {
				result += (char)(high * 16 + low);
				i += 2;
			} else
				result += text[i];
		}
		return result;
	}

	std::string trimmed(const char* bytes, size_t length)
	{
		size_t start = 0;
		while (start < length && is_space(bytes[start]))
			start++;
		// Stopping at start makes a text of blanks only come out empty.
		while (length > start && is_space(bytes[length - 1]))
			length--;
		return std::string(bytes + start, length - start);
	}

	// The character references a URL in an attribute commonly holds: "&amp;"
	// in a query, and the "&quot;" that some senders put around a url(...)
	// in a style attribute, taken off with them. A style sheet's text holds
	// none.
	std::string unreferenced(std::string text, bool inTag, bool url)
	{
		if (!inTag)
			return text;
		static const struct {
			const char* reference;
			char character;
		} kReferences[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
		for (const auto& entry : kReferences) {
			size_t size = strlen(entry.reference);
			for (size_t at = text.find(entry.reference); at != std::string::npos;
				 at = text.find(entry.reference, at + 1))
				text.replace(at, size, 1, entry.character);
		}
		// For a style attribute with url(&quot;cid:a&quot;): the loop above has made plain quotes
		// of the references, and the pair is taken off here, leaving cid:a.
		if (url && text.size() >= 2 && (text[0] == '"' || text[0] == '\'')
			&& text[text.size() - 1] == text[0])
			text = trimmed(text.data() + 1, text.size() - 2);
		return text;
	}

	// Where the value of a src or background attribute, or of a CSS
	// url(...), starting at the word at `at`, lies: [*start, *end).
	bool value_at(const char* bytes, size_t length, size_t at, size_t* start, size_t* end,
		bool* attribute, bool* quoted)
	{
		// The word must not be the tail of a longer name, so data-src is passed over. Longer names
		// that begin with it, such as srcset, fail at the test for = below.
		if (at > 0 && is_name_char(bytes[at - 1]))
			return false;
		size_t i;
		if (starts_with(bytes, length, at, "url(")) {
			*attribute = false;
			// Four characters of "url(", as 3 and 10 below are the lengths of src and background.
			i = at + 4;
		} else {
			if (starts_with(bytes, length, at, "src"))
				i = at + 3;
			else if (starts_with(bytes, length, at, "background"))
				i = at + 10;
			else
				return false;
			*attribute = true;
			while (i < length && is_space(bytes[i]))
				i++;
			if (i >= length || bytes[i] != '=')
				return false;
			i++;
		}
		while (i < length && is_space(bytes[i]))
			i++;
		if (i >= length)
			return false;
		if (bytes[i] == '"' || bytes[i] == '\'') {
			// Without a closing quote there is no value, rather than one that runs to the end of
			// the page.
			const char* close = (const char*)memchr(bytes + i + 1, bytes[i], length - i - 1);
			if (close == NULL)
				return false;
			*start = i + 1;
			*end = (size_t)(close - bytes);
			*quoted = true;
			return true;
		}
		size_t j = i;
		// A closing parenthesis ends an unquoted url(...) but may be part of an unquoted attribute
		// value.
		while (j < length && !is_space(bytes[j]) && bytes[j] != '>' && bytes[j] != '"'
			&& bytes[j] != '\'' && (*attribute || bytes[j] != ')'))
			j++;
		*start = i;
		*end = j;
		*quoted = false;
		// An empty unquoted value is refused, so end is always past start when true is returned.
		return j > i;
	}

	// The picture a reference names, or -1.
	int find(const std::string& reference, const std::vector<Picture>& pictures,
		const std::string& base)
	{
		// The scheme may be in any letter case. The identifier is percent-decoded and freed of
		// angle brackets before it is compared.
		if (reference.size() > 4 && equal_ignoring_case(reference.substr(0, 4), "cid:")) {
			std::string id = percent_decoded(reference.substr(4));
			if (id.size() >= 2 && id[0] == '<' && id[id.size() - 1] == '>')
				id = id.substr(1, id.size() - 2);
			if (id.empty())
				return -1;
			// Exact matches are tried over the whole list first, so a picture whose identifier
			// differs only in case cannot win over the right one further on. Among equal
			// identifiers the first picture counts.
			for (size_t i = 0; i < pictures.size(); i++) {
				if (pictures[i].contentId == id)
					return (int)i;
			}
			for (size_t i = 0; i < pictures.size(); i++) {
				if (equal_ignoring_case(pictures[i].contentId, id))
					return (int)i;
			}
			return -1;
		}
		std::string resolved = resolved_location(reference, base);
		for (size_t i = 0; i < pictures.size(); i++) {
			const std::string& location = pictures[i].location;
			// Pictures without a location are skipped. The reference matches either as written or
			// once resolved against the base.
			if (!location.empty() && (location == reference || location == resolved))
				return (int)i;
		}
		return -1;
	}

	// The length of the URL's scheme ("http" of "http://..."), or 0.
	size_t scheme_length(const std::string& url)
	{
		size_t i = 0;
		// The first character must be a letter; digits, +, - and . may follow. The name counts
		// only if a colon ends it, so page.html gives 0.
		while (i < url.size()
			&& ((url[i] >= 'a' && url[i] <= 'z') || (url[i] >= 'A' && url[i] <= 'Z')
				|| (i > 0
					&& ((url[i] >= '0' && url[i] <= '9') || url[i] == '+' || url[i] == '-'
						|| url[i] == '.'))))
			i++;
		return i > 0 && i < url.size() && url[i] == ':' ? i : 0;
	}

	bool drawable(const Picture& picture)
	{
		const std::string& type = picture.type;
		// A missing or general type is let through because the leading bytes decide in the end; a
		// type such as text/html is refused whatever the bytes are.
		bool declared = type.empty() || type.compare(0, 6, "image/") == 0
			|| type == "application/octet-stream";
		return declared && picture.bytes.size() <= kMaxPictureBytes
			&& picture_type(picture.bytes.data(), picture.bytes.size()) != NULL;
	}

	std::string data_url(const Picture& picture)
	{
		static const char kDigits[]
			= "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
		const unsigned char* bytes = (const unsigned char*)picture.bytes.data();
		size_t size = picture.bytes.size();
		std::string url = "data:";
		// The type comes from the bytes, not from the message's header. picture_type must not give
		// NULL here, which drawable has checked before the call.
		url += picture_type(picture.bytes.data(), size);
		url += ";base64,";
		// Four characters for every three bytes begun: 4 bytes need (4 + 2) / 3 * 4 = 8.
		url.reserve(url.size() + (size + 2) / 3 * 4);
		size_t i = 0;
		for (; i + 3 <= size; i += 3) {
			unsigned value = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
			url += kDigits[value >> 18];
			url += kDigits[(value >> 12) & 63];
			url += kDigits[(value >> 6) & 63];
			url += kDigits[value & 63];
		}
		if (i < size) {
			// One or two bytes are left. The missing ones count as zero, and = fills the group up
			// to four characters: two for one byte left, one for two.
			unsigned value = bytes[i] << 16 | (i + 1 < size ? bytes[i + 1] << 8 : 0);
			url += kDigits[value >> 18];
			url += kDigits[(value >> 12) & 63];
			url += i + 1 < size ? kDigits[(value >> 6) & 63] : '=';
			url += '=';
		}
		return url;
	}

} // namespace

std::string resolved_location(const std::string& location, const std::string& base)
{
	size_t scheme = scheme_length(base);
	// Nothing to resolve: the location is empty or has a scheme of its own, or the base has none
	// to start from.
	if (location.empty() || scheme == 0 || scheme_length(location) > 0)
		return location;
	if (location[0] == '/') {
		// "//host/path" keeps the base's scheme only.
		size_t host = base.compare(scheme, 3, "://") == 0 ? scheme + 3 : scheme + 1;
		if (location.compare(0, 2, "//") == 0)
			return base.substr(0, scheme + 1) + location;
		size_t path = base.find('/', host);
		return (path == std::string::npos ? base : base.substr(0, path)) + location;
	}
	size_t slash = base.rfind('/');
	size_t start = base.compare(scheme, 3, "://") == 0 ? scheme + 3 : scheme + 1;
	if (slash == std::string::npos || slash < start)
		return base + "/" + location;
	return base.substr(0, slash + 1) + location;
}

const char* picture_type(const char* bytes, size_t length)
{
	// Only the signature is compared, and each length test keeps memcmp within the buffer.
	if (length >= 8 && memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
		return "image/png";
	if (length >= 3 && memcmp(bytes, "\xff\xd8\xff", 3) == 0)
		return "image/jpeg";
	if (length >= 6 && (memcmp(bytes, "GIF87a", 6) == 0 || memcmp(bytes, "GIF89a", 6) == 0))
		return "image/gif";
	return NULL;
}

namespace {

	// The page rewritten into out, or nothing when no reference is.
	size_t rewrite(const char* bytes, size_t length, const std::vector<Picture>& pictures,
		const std::string& base, std::string* out)
	{
		if (pictures.empty() || length == 0)
			return 0;
		// An entry stays empty until its picture is first used; repeated references then share the
		// encoded text.
		std::vector<std::string> urls(pictures.size()); // each made once
		// Everything of the page before this offset is already in out, in its old or new form.
		size_t copied = 0;
		size_t inlined = 0;
		size_t pictureBytes = 0;
		// Where the scan is: in a tag, and in which quotes there. An attribute
		// is looked for in a tag only, url(...) anywhere (style sheets too).
		bool inTag = false;
		char quote = 0;
		for (size_t i = 0; i < length; i++) {
			char c = lower(bytes[i]);
			// Follows the tag up to the current character. A > inside quotes does not end the tag,
			// and a < counts only before a letter or a slash, so "a < b" opens none.
			if (inTag) {
				if (quote != 0) {
					if (c == quote)
						quote = 0;
				} else if (c == '"' || c == '\'')
					quote = c;
				else if (c == '>')
					inTag = false;
			} else if (c == '<' && i + 1 < length
				&& ((lower(bytes[i + 1]) >= 'a' && lower(bytes[i + 1]) <= 'z')
					|| bytes[i + 1] == '/'))
				inTag = true;
			size_t start, end;
			bool attribute, quoted;
			// The first letters of src, background and url( spare most characters the full test.
			// An attribute name inside quotes, as in title="src=x", is text and is skipped, while
			// url( may stand in a quoted style.
			if ((c != 's' && c != 'b' && c != 'u')
				|| !value_at(bytes, length, i, &start, &end, &attribute, &quoted)
				|| (attribute && (!inTag || quote != 0)))
				continue;
			// On past the value and its closing quote, which leaves the
			// quoting of the tag as it was.
			i = quoted ? end : end - 1;
			std::string reference = unreferenced(trimmed(bytes + start, end - start), inTag,
				!attribute);
			// When a reference is passed over from here on, copied stays put, so its text is
			// carried along with the next piece.
			int found = find(reference, pictures, base);
			if (found < 0 || !drawable(pictures[found]))
				continue;
			const Picture& picture = pictures[found];
			// Counts a picture again for each reference, since its bytes are written out each
			// time. One too large for what is left is passed over, and a smaller one later may
			// still fit.
			if (pictureBytes + picture.bytes.size() > kMaxAllPictureBytes)
				continue;
			if (urls[found].empty())
				urls[found] = data_url(picture);
			const std::string& url = urls[found];
			// A data: URL holds a ";", which ends a declaration and an unquoted
			// url(...) with it: it is quoted, with the quote the tag does not
			// use around it.
			const char* around = quoted ? "" : quote == '"' ? "'" : "\"";
			// The size of the page if this were the last replacement. For the first one in a page
			// of 100 bytes, with the value at 40 to 50 and a URL of 30: 0 + 40 + 30 + 2 + 50 =
			// 122. The 2 allows for added quotes even when none are needed.
			size_t grown = out->size() + (start - copied) + url.size() + 2 + (length - end);
			if (grown > kMaxPageBytes)
				continue;
			pictureBytes += picture.bytes.size();
			if (out->empty())
				out->reserve(length + url.size() + 2);
			out->append(bytes + copied, start - copied);
			out->append(around);
			out->append(url);
			out->append(around);
			// Skips the old reference; the next piece begins right after it, at the closing quote
			// if there was one.
			copied = end;
			inlined++;
		}
		if (inlined == 0)
			return 0;
		// The rest of the page after the last replaced value.
		out->append(bytes + copied, bytes + length);
		return inlined;
	}

} // namespace

size_t inline_pictures(std::string* page, const std::vector<Picture>& pictures,
	const std::string& base)
{
	// The result is built apart because the scan reads the page until the end.
	std::string out;
	size_t inlined = rewrite(page->data(), page->size(), pictures, base, &out);
	if (inlined > 0)
		page->swap(out);
	return inlined;
}

size_t inline_pictures(std::vector<char>* page, const std::vector<Picture>& pictures,
	const std::string& base)
{
	std::string out;
	size_t inlined = rewrite(page->data(), page->size(), pictures, base, &out);
	// out is empty when nothing was replaced, so the page may be overwritten only after this test.
	if (inlined > 0)
		page->assign(out.begin(), out.end());
	return inlined;
}

} // namespace relatedpictures
