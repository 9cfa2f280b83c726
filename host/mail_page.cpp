/*
 * Builds HTML fragments as strings and joins them into one body, which compose hands to
 * textpage::page. Field and attachment text passes through textpage::append_escaped on its way in,
 * while calendars and pieces are appended as they stand, so their markup must be ready beforehand.
 * The functions share no state; compose calls attachment_list, which calls size_text, and
 * header_block and declared_charset are left to callers.
 */
#include "host/mail_page.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "host/text_page.h"

namespace mailpage {

std::string header_block(const std::vector<Field>& fields)
{
	std::string out = "<div style=\"margin:1em 0 0.8em 0;padding:6px 10px;border:1px solid #c8c8c8;"
					  "border-left:4px solid #8f8f8f;background:#f2f2f2;color:#202020;"
					  "font-family:sans-serif;font-size:14px;text-align:left\">";
	// A field with an empty value still gets its line; the caller leaves out what should not show.
	for (const Field& field : fields) {
		out.append("<div><b>");
		textpage::append_escaped(&out, field.name.data(), field.name.size());
		out.append(":</b> ");
		textpage::append_escaped(&out, field.value.data(), field.value.size());
		out.append("</div>");
	}
	out.append("</div>");
	return out;
}

std::string declared_charset(const char* bytes, size_t length)
{
	size_t limit = length < 1024 ? length : 1024;
	// Adding to i rather than subtracting from limit keeps inputs shorter than 8 bytes from
	// wrapping the unsigned size.
	for (size_t i = 0; i + 8 <= limit; i++) {
		if (strncasecmp(bytes + i, "charset=", 8) != 0)
			continue;
		size_t start = i + 8;
		while (start < limit && (bytes[start] == '"' || bytes[start] == '\''))
			start++;
		size_t end = start;
		while (end < limit && end - start < 40 && strchr("\"'; >/\t\r\n", bytes[end]) == NULL
			&& bytes[end] != '\0')
			end++;
		// For charset="utf-8" the opening quote is skipped and the closing one ends the name,
		// giving utf-8. An empty value lets the search go on to a later match.
		if (end > start)
			return std::string(bytes + start, end - start);
	}
	return "";
}

std::string size_text(size_t size)
{
	char text[32];
	// Units are powers of 1024: 1023 gives "1023 bytes", 1536 gives "1.5 KB".
	if (size < 1024)
		snprintf(text, sizeof text, "%zu bytes", size);
	else if (size < 1024 * 1024)
		snprintf(text, sizeof text, "%.1f KB", size / 1024.0);
	else
		snprintf(text, sizeof text, "%.1f MB", size / (1024.0 * 1024.0));
	return text;
}

std::string attachment_list(const std::vector<Attachment>& attachments)
{
	std::string out = "<div style=\"clear:both;margin:1em 0 0 0;padding:6px 10px;"
					  "border-top:1px solid #c8c8c8;color:#202020;font-family:sans-serif;"
					  "font-size:14px;text-align:left\"><div><b>";
	out += attachments.size() == 1 ? "Attachment" : "Attachments";
	out += ":</b></div>";
	for (const Attachment& attachment : attachments) {
		out += "<div>";
		// The conditional makes a temporary string, which the reference keeps alive until this
		// pass of the loop ends.
		const std::string& name = attachment.name.empty() ? "untitled" : attachment.name;
		textpage::append_escaped(&out, name.data(), name.size());
		out += " \xe2\x80\x94 ";
		textpage::append_escaped(&out, attachment.type.data(), attachment.type.size());
		out += ", " + size_text(attachment.size) + "</div>";
	}
	out += "</div>";
	return out;
}

std::string compose(const std::vector<std::string>& calendars, const std::vector<Piece>& pieces,
	const std::vector<Attachment>& attachments)
{
	std::string body;
	for (const std::string& calendar : calendars)
		body += calendar;
	for (const Piece& piece : pieces) {
		body += piece.text;
		// A page cut short (or written so) could leave a comment, a style
		// sheet, a title or a table open, which would swallow or reorder
		// what follows it: each is closed, and where none is open the
		// parser drops the end tags and the hidden span keeps the "-->".
		if (piece.kind == Piece::kHTML)
			body += "<span style=\"display:none\">--></span></style></title></textarea></script>"
					"</xmp></noembed></noframes></table></table></table></table>";
	}
	if (!attachments.empty())
		body += attachment_list(attachments);
	return textpage::page(body);
}

} // namespace mailpage
