#include "mail_file.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <gmime/gmime.h>

namespace mailfile {

namespace {

	// Deeper trees are not walked: no message a person writes nests so.
	const int kMaxDepth = 32;

	struct Reading {
		const char* program;
		const char* name;
		const std::function<bool(const std::string&)>* accept;
		Part* part;
		bool found = false;
		int warnings = 0;
	};

	const char* warning_text(GMimeParserWarning warning)
	{
		switch (warning) {
		case GMIME_WARN_TRUNCATED_MESSAGE:
			return "the message is truncated";
		case GMIME_WARN_MALFORMED_MESSAGE:
			return "the message is malformed";
		case GMIME_WARN_MALFORMED_MULTIPART:
			return "a multipart has no parts";
		case GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY:
			return "a multipart has no boundary";
		case GMIME_CRIT_NESTING_OVERFLOW:
			return "the parts nest too deeply";
		case GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT:
			return "a part has neither headers nor content";
		case GMIME_CRIT_INVALID_HEADER_NAME:
			return "a header has an invalid name";
		case GMIME_WARN_PART_WITHOUT_CONTENT:
			return "a part ends right after its headers";
		default:
			return NULL; // small faults a reader need not hear of
		}
	}

	void on_warning(gint64 offset, GMimeParserWarning warning, const gchar*, gpointer data)
	{
		Reading* reading = static_cast<Reading*>(data);
		const char* text = warning_text(warning);
		// Each fault once is enough; a hostile message could repeat one.
		if (text == NULL || reading->warnings >= 8)
			return;
		reading->warnings++;
		if (offset >= 0)
			fprintf(stderr, "%s: %s: %s (near byte %lld); showing what could be read\n",
				reading->program, reading->name, text, (long long)offset);
		else
			fprintf(stderr, "%s: %s: %s; showing what could be read\n", reading->program,
				reading->name, text);
	}

	std::string take(char* text)
	{
		std::string result = text != NULL ? text : "";
		g_free(text);
		return result;
	}

	std::string type_of(GMimeObject* object)
	{
		GMimeContentType* type = g_mime_object_get_content_type(object);
		std::string text = type != NULL ? take(g_mime_content_type_get_mime_type(type)) : "";
		for (char& c : text) {
			if (c >= 'A' && c <= 'Z')
				c += 'a' - 'A';
		}
		return text.empty() ? std::string("text/plain") : text;
	}

	// Whether the part is HTML or a multipart with HTML in it (such as the
	// multipart/related of a page and its pictures).
	bool holds_html(GMimeObject* object, int depth)
	{
		if (depth > kMaxDepth)
			return false;
		if (!GMIME_IS_MULTIPART(object))
			return type_of(object) == "text/html";
		GMimeMultipart* multipart = GMIME_MULTIPART(object);
		int count = g_mime_multipart_get_count(multipart);
		for (int i = 0; i < count; i++) {
			if (holds_html(g_mime_multipart_get_part(multipart, i), depth + 1))
				return true;
		}
		return false;
	}

	bool decode(GMimePart* part, std::vector<char>* bytes)
	{
		GMimeDataWrapper* content = g_mime_part_get_content(part);
		if (content == NULL)
			return true; // an empty part
		GMimeStream* stream = g_mime_stream_mem_new();
		bool ok = g_mime_data_wrapper_write_to_stream(content, stream) >= 0;
		GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
		if (ok && array != NULL)
			bytes->assign((const char*)array->data, (const char*)array->data + array->len);
		g_object_unref(stream);
		return ok;
	}

	void take_part(GMimePart* leaf, const std::string& type, Part* part)
	{
		part->type = type;
		const char* fileName = g_mime_part_get_filename(leaf);
		part->fileName = fileName != NULL ? fileName : "";
		part->bytes.clear();
		GMimeObject* object = GMIME_OBJECT(leaf);
		const char* charset = g_mime_content_type_get_parameter(
			g_mime_object_get_content_type(object), "charset");
		if (GMIME_IS_TEXT_PART(leaf) && charset != NULL && charset[0] != '\0') {
			std::string text = take(g_mime_text_part_get_text(GMIME_TEXT_PART(leaf)));
			static const char kBOM[] = "\xef\xbb\xbf";
			part->bytes.assign(kBOM, kBOM + 3);
			part->bytes.insert(part->bytes.end(), text.begin(), text.end());
			return;
		}
		decode(leaf, &part->bytes);
	}

	void walk(GMimeObject* object, int depth, Reading* reading)
	{
		if (object == NULL || reading->found || depth > kMaxDepth)
			return;
		if (GMIME_IS_MULTIPART(object)) {
			GMimeMultipart* multipart = GMIME_MULTIPART(object);
			int count = g_mime_multipart_get_count(multipart);
			GMimeContentType* type = g_mime_object_get_content_type(object);
			const char* subtype = type != NULL ? g_mime_content_type_get_media_subtype(type) : "";
			if (subtype != NULL && strcasecmp(subtype, "alternative") == 0) {
				// The alternatives that hold HTML first, then the others in
				// order.
				for (int pass = 0; pass < 2; pass++) {
					for (int i = 0; i < count && !reading->found; i++) {
						GMimeObject* child = g_mime_multipart_get_part(multipart, i);
						if (holds_html(child, depth + 1) == (pass == 0))
							walk(child, depth + 1, reading);
					}
				}
				return;
			}
			for (int i = 0; i < count && !reading->found; i++)
				walk(g_mime_multipart_get_part(multipart, i), depth + 1, reading);
			return;
		}
		// A leaf: a part, or an attached message, which is a leaf of its own
		// type here.
		std::string type = type_of(object);
		if (!(*reading->accept)(type))
			return;
		reading->found = true;
		if (GMIME_IS_PART(object))
			take_part(GMIME_PART(object), type, reading->part);
		else
			reading->part->type = type;
	}

	std::string address_list(InternetAddressList* list)
	{
		return list != NULL ? take(internet_address_list_to_string(list, NULL, FALSE)) : "";
	}

	std::string header(GMimeMessage* message, const char* name)
	{
		const char* value = g_mime_object_get_header(GMIME_OBJECT(message), name);
		if (value == NULL)
			return "";
		std::string text = value;
		// Unfolded, as one line.
		for (char& c : text) {
			if (c == '\r' || c == '\n' || c == '\t')
				c = ' ';
		}
		size_t start = text.find_first_not_of(' ');
		return start == std::string::npos ? std::string() : text.substr(start);
	}

	void init_once()
	{
		static bool initialised = false;
		if (!initialised) {
			g_mime_init();
			initialised = true;
		}
	}

	void take_headers(GMimeMessage* message, Headers* headers)
	{
		InternetAddressList* from = g_mime_message_get_from(message);
		headers->from = address_list(from);
		headers->to = address_list(g_mime_message_get_to(message));
		headers->date = header(message, "Date");
		const char* subject = g_mime_message_get_subject(message);
		headers->subject = subject != NULL ? subject : "";
		headers->sender.clear();
		InternetAddress* first = from != NULL && internet_address_list_length(from) > 0
			? internet_address_list_get_address(from, 0)
			: NULL;
		if (first != NULL) {
			const char* name = internet_address_get_name(first);
			if (name != NULL && name[0] != '\0')
				headers->sender = name;
			else if (INTERNET_ADDRESS_IS_MAILBOX(first))
				headers->sender = internet_address_mailbox_get_addr(
					INTERNET_ADDRESS_MAILBOX(first));
		}
		GDateTime* date = g_mime_message_get_date(message);
		headers->dated = date != NULL;
		headers->time = date != NULL ? (long long)g_date_time_to_unix(date) : 0;
	}

	GMimeMessage* construct(const char* bytes, size_t length, GMimeParserOptions* options)
	{
		GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes, length);
		GMimeParser* parser = g_mime_parser_new_with_stream(stream);
		bool mbox = length >= 5 && memcmp(bytes, "From ", 5) == 0;
		g_mime_parser_set_format(parser, mbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
		GMimeMessage* message = g_mime_parser_construct_message(parser, options);
		g_object_unref(parser);
		g_object_unref(stream);
		return message;
	}

} // namespace

bool looks_like_message(const char* bytes, size_t length)
{
	size_t i = 0;
	if (length >= 3 && memcmp(bytes, "\xef\xbb\xbf", 3) == 0)
		return false; // a text file with a byte-order mark: a page
	if (length >= 5 && memcmp(bytes, "From ", 5) == 0)
		return true;
	// A header field name: printable characters but the colon, then ":".
	while (i < length && i < 128 && bytes[i] > ' ' && bytes[i] < 127 && bytes[i] != ':')
		i++;
	return i > 0 && i < length && bytes[i] == ':' && bytes[0] != '<';
}

bool read_message(const char* program, const char* name, const std::vector<char>& bytes,
	const std::function<bool(const std::string& type)>& accept, Headers* headers, Part* part,
	bool* found)
{
	init_once();
	*found = false;
	Reading reading;
	reading.program = program;
	reading.name = name;
	reading.accept = &accept;
	reading.part = part;

	// The reader's settings of the MIME library, the same for a listing.
	GMimeParserOptions* options = g_mime_parser_options_new();
	g_mime_parser_options_set_warning_callback(options, on_warning, &reading);
	GMimeMessage* message = construct(bytes.empty() ? "" : bytes.data(), bytes.size(), options);
	bool read = message != NULL;
	if (message != NULL) {
		take_headers(message, headers);
		walk(g_mime_message_get_mime_part(message), 0, &reading);
		*found = reading.found;
		g_object_unref(message);
	} else
		fprintf(stderr, "%s: %s: no message could be read from it\n", program, name);
	g_mime_parser_options_free(options);
	return read;
}

bool read_headers(const char* bytes, size_t length, Headers* headers)
{
	init_once();
	GMimeParserOptions* options = g_mime_parser_options_new();
	GMimeMessage* message = construct(length == 0 ? "" : bytes, length, options);
	g_mime_parser_options_free(options);
	if (message == NULL)
		return false;
	take_headers(message, headers);
	g_object_unref(message);
	return true;
}

} // namespace mailfile
