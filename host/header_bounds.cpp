#include "host/header_bounds.h"

#include <string.h>
#include <strings.h>

#include <string_view>

namespace headerbounds {

namespace {

	bool is_blank(std::string_view line)
	{
		return line == "\n" || line == "\r\n";
	}

	bool is_continuation(std::string_view line)
	{
		return !line.empty() && (line[0] == ' ' || line[0] == '\t') && !is_blank(line);
	}

	// RFC 5322 3.6.8: a field name of printable characters but the colon.
	size_t field_name_length(std::string_view line)
	{
		size_t i = 0;
		while (i < line.size() && line[i] > ' ' && line[i] < 127 && line[i] != ':')
			i++;
		size_t name = i;
		while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
			i++;
		return name > 0 && i < line.size() && line[i] == ':' ? name : 0;
	}

	bool has_name(std::string_view field, size_t nameLength, const char* name)
	{
		return nameLength == strlen(name) && strncasecmp(field.data(), name, nameLength) == 0;
	}

	// The fields the MIME library parses as address lists (RFC 5322 3.6.2,
	// 3.6.3, 3.6.6).
	bool is_address_field(std::string_view field, size_t nameLength)
	{
		static const char* const kNames[] = {"from", "sender", "reply-to", "to", "cc", "bcc",
			"resent-from", "resent-sender", "resent-to", "resent-cc", "resent-bcc"};
		for (const char* name : kNames) {
			if (has_name(field, nameLength, name))
				return true;
		}
		return false;
	}

	// A group inside a group opened out: its ":" and ";" become spaces. The
	// colons and semicolons of quoted strings, comments and angle addresses
	// are not group marks. True when one was.
	bool open_nested_groups(std::string* field, size_t from)
	{
		bool changed = false;
		int depth = 0, comments = 0;
		bool quoted = false, angle = false;
		for (size_t i = from; i < field->size(); i++) {
			char& c = (*field)[i];
			if (c == '\\' && (quoted || comments > 0)) {
				i++;
			} else if (quoted) {
				quoted = c != '"';
			} else if (comments > 0) {
				comments += c == '(' ? 1 : c == ')' ? -1 : 0;
			} else if (angle) {
				angle = c != '>';
			} else if (c == '"') {
				quoted = true;
			} else if (c == '(') {
				comments = 1;
			} else if (c == '<') {
				angle = true;
			} else if (c == ':') {
				if (++depth > 1)
					c = ' ', changed = true;
			} else if (c == ';' && depth > 0) {
				if (depth-- > 1)
					c = ' ', changed = true;
			}
		}
		return changed;
	}

	// Past the bound, the first of each field that a reader sees or that
	// says what the body is still counts.
	const char* const kEssential[] = {"from", "to", "cc", "date", "subject", "mime-version",
		"content-type", "content-transfer-encoding", "content-disposition", "content-id",
		"content-location"};
	const int kEssentialCount = sizeof(kEssential) / sizeof(kEssential[0]);

	int essential_index(std::string_view field, size_t nameLength)
	{
		for (int i = 0; i < kEssentialCount; i++) {
			if (has_name(field, nameLength, kEssential[i]))
				return i;
		}
		return -1;
	}

	bool names_a_message(std::string_view field, size_t nameLength)
	{
		if (!has_name(field, nameLength, "content-type"))
			return false;
		std::string value(field.substr(nameLength + 1));
		for (char& c : value)
			c = (char)tolower((unsigned char)c);
		return value.find("message/rfc822") != std::string::npos
			|| value.find("message/global") != std::string::npos;
	}

	class Bounder {
	public:
		Bounder(const char* bytes, size_t length) : fBytes(bytes, length) {}

		bool Run(std::string* out)
		{
			bool inBlock = true;
			bool messageNext = false; // an attached message's block follows
			size_t at = 0;
			while (at < fBytes.size()) {
				size_t end = fBytes.find('\n', at);
				end = end == std::string_view::npos ? fBytes.size() : end + 1;
				std::string_view line = fBytes.substr(at, end - at);
				at = end;
				if (inBlock) {
					if (is_continuation(line) && fInField) {
						AddToField(line);
						continue;
					}
					size_t name = field_name_length(line);
					if (name > 0 || (fFields == 0 && line.substr(0, 5) == "From ")) {
						EndField();
						StartField(line, name);
						if (name > 0 && names_a_message(line, name))
							messageNext = true;
						continue;
					}
					EndField();
					inBlock = false;
					// The block's end: an attached message's own block may
					// follow, and in a digest a part without fields starts
					// its message at once.
					if (is_blank(line) && (messageNext || (fAfterBoundary && fFields == 0)))
						StartBlock(&inBlock);
					messageNext = false;
					fAfterBoundary = false;
					Keep(line);
					continue;
				}
				Keep(line);
				// A boundary line (RFC 2046 5.1.1) starts a part's block.
				if (line.size() > 2 && line[0] == '-' && line[1] == '-') {
					StartBlock(&inBlock);
					fAfterBoundary = true;
				}
			}
			EndField();
			if (!fChanged)
				return false;
			out->swap(fOut);
			return true;
		}

	private:
		void StartBlock(bool* inBlock)
		{
			*inBlock = true;
			fFields = 0;
			fEssentialSeen = 0;
		}

		void StartField(std::string_view line, size_t nameLength)
		{
			fInField = true;
			fDropped = false;
			int essential = nameLength > 0 ? essential_index(line, nameLength) : -1;
			if (++fFields > kMaxFields)
				fDropped = essential < 0 || (fEssentialSeen & (1u << essential)) != 0;
			if (essential >= 0)
				fEssentialSeen |= 1u << essential;
			fNameLength = nameLength;
			fField.assign(line.data(), line.size());
			if (fDropped)
				fChanged = true;
			if (fField.size() > kMaxFieldBytes)
				Cut();
		}

		void AddToField(std::string_view line)
		{
			if (fDropped)
				return;
			if (fField.size() + line.size() > kMaxFieldBytes) {
				fChanged = true;
				return;
			}
			fField.append(line.data(), line.size());
		}

		// A field too long for the bound keeps its first bytes and its line end.
		void Cut()
		{
			fField.resize(kMaxFieldBytes - 2);
			fField += "\r\n";
			fChanged = true;
		}

		void EndField()
		{
			if (!fInField)
				return;
			fInField = false;
			if (fDropped)
				return;
			if (fNameLength > 0 && is_address_field(fField, fNameLength)
				&& open_nested_groups(&fField, fField.find(':') + 1))
				fChanged = true;
			fOut += fField;
		}

		void Keep(std::string_view line) { fOut.append(line.data(), line.size()); }

		std::string_view fBytes;
		std::string fOut;
		std::string fField;
		size_t fNameLength = 0;
		size_t fFields = 0;
		unsigned fEssentialSeen = 0;
		bool fInField = false;
		bool fDropped = false;
		bool fAfterBoundary = false;
		bool fChanged = false;
	};

} // namespace

bool bound(const char* bytes, size_t length, std::string* out)
{
	return Bounder(bytes, length).Run(out);
}

} // namespace headerbounds
