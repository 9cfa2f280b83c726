#include "host/mail_file.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <gmime/gmime.h>

#include "host/calendar.h"
#include "host/charset.h"
#include "host/header_bounds.h"
#include "host/header_text.h"
#include "host/mail_page.h"
#include "host/related_pictures.h"
#include "host/text_page.h"

namespace mailfile {

namespace {

	// Deeper trees are not walked: no message a person writes nests so.
	const int kMaxDepth = 32;

	// A digest of more messages is cut here: the page would be too long to
	// lay out anyway.
	const size_t kMaxPieces = 1000;

	struct Reading {
		const char* program;
		const char* name;
		GMimeParserOptions* options = NULL;
		// What the page shows, in order, and the invitations shown above it.
		std::vector<mailpage::Piece> pieces;
		std::vector<std::string> calendars;
		// Whether parts sent as attachments are shown: only when the message
		// shows nothing else.
		bool attachments = false;
		// The parts not shown, listed below the page as readers list them.
		std::vector<mailpage::Attachment> unshown;
		GMimePart* htmlLeaf = NULL; // the last HTML part of the pieces
		// The pictures of its multipart/related.
		std::vector<relatedpictures::Picture> htmlPictures;
		std::string htmlBase; // what its relative references are read against
		// The innermost multipart/related the walk is in: its other parts are
		// the pictures of an HTML part in it, and of no other.
		GMimeMultipart* related = NULL;
		// The body of the message the walk is in, attached ones included.
		GMimeObject* message = NULL;
		bool cut = false;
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

	const char* parameter(GMimeObject* object, const char* name)
	{
		GMimeContentType* type = g_mime_object_get_content_type(object);
		const char* value = type != NULL ? g_mime_content_type_get_parameter(type, name) : NULL;
		return value != NULL ? value : "";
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

	// What a leaf shows, by its type: text of any kind (GMime's own reading
	// of a broken type included), and the reports of delivery that are text
	// in all but name.
	enum Shown { kNotShown, kShownHTML, kShownText, kShownCalendar };

	Shown shown_as(GMimeObject* object, const std::string& type)
	{
		const char* fileName = GMIME_IS_PART(object) ? g_mime_part_get_filename(GMIME_PART(object))
													 : NULL;
		size_t length = fileName != NULL ? strlen(fileName) : 0;
		if (type == "text/calendar" || type == "application/ics"
			|| (length > 4 && strcasecmp(fileName + length - 4, ".ics") == 0))
			return kShownCalendar;
		if (type == "text/html")
			return kShownHTML;
		if (type.compare(0, 5, "text/") == 0 || GMIME_IS_TEXT_PART(object)
			|| type == "message/delivery-status" || type == "message/disposition-notification"
			|| type == "message/feedback-report")
			return kShownText;
		return kNotShown;
	}

	// What a part shows if it is a leaf; a multipart or an attached message
	// counts as shown.
	Shown leaf_shown(GMimeObject* object)
	{
		if (GMIME_IS_MULTIPART(object) || GMIME_IS_MESSAGE_PART(object))
			return kShownText;
		return shown_as(object, type_of(object));
	}

	bool is_attachment(GMimeObject* object)
	{
		GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
		return disposition != NULL && g_mime_content_disposition_is_attachment(disposition);
	}

	// The part's text as UTF-8: converted from its charset, or, without
	// one, from the charset its markup declares (HTML) or UTF-8 when its
	// bytes are, else windows-1252.
	std::string part_text(GMimePart* leaf, Shown shown)
	{
		std::vector<char> bytes;
		decode(leaf, &bytes);
		std::string label = parameter(GMIME_OBJECT(leaf), "charset");
		if (label.empty() && shown == kShownHTML)
			label = mailpage::declared_charset(bytes.data(), bytes.size());
		return charset::to_utf8(bytes.data(), bytes.size(), label);
	}

	void take_part(GMimePart* leaf, const std::string& type, Part* part)
	{
		part->type = type;
		const char* fileName = g_mime_part_get_filename(leaf);
		part->fileName = fileName != NULL ? fileName : "";
		part->bytes.clear();
		const char* label = parameter(GMIME_OBJECT(leaf), "charset");
		if (label[0] != '\0' && !charset::iconv_name(label).empty()) {
			std::string text = part_text(leaf, kShownHTML);
			static const char kBOM[] = "\xef\xbb\xbf";
			part->bytes.assign(kBOM, kBOM + 3);
			part->bytes.insert(part->bytes.end(), text.begin(), text.end());
			return;
		}
		decode(leaf, &part->bytes);
	}

	void take_headers(GMimeMessage* message, GMimeParserOptions* options, Headers* headers);

	std::vector<mailpage::Field> header_fields(GMimeMessage* message, GMimeParserOptions* options)
	{
		Headers headers;
		take_headers(message, options, &headers);
		std::vector<mailpage::Field> fields;
		const std::pair<const char*, const std::string*> named[] = {{"From", &headers.from},
			{"Date", &headers.date}, {"Subject", &headers.subject}, {"To", &headers.to}};
		for (const auto& field : named) {
			if (!field.second->empty())
				fields.push_back({field.first, *field.second});
		}
		return fields;
	}

	void walk(GMimeObject* object, int depth, Reading* reading);

	// A part's Content-Location, else its Content-Base, without spaces.
	std::string location_of(GMimeObject* object)
	{
		const char* value = g_mime_object_get_header(object, "Content-Location");
		if (value == NULL || value[0] == '\0')
			value = g_mime_object_get_header(object, "Content-Base");
		std::string text;
		for (const char* p = value != NULL ? value : ""; *p != '\0'; p++) {
			if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
				text += *p;
		}
		return text;
	}

	// The leaf parts under object but the page and those under skip,
	// decoded, their locations read against base (or left out, without one).
	// An attached message's parts are its own.
	void collect_pictures(GMimeObject* object, GMimeObject* page, GMimeObject* skip,
		const std::string* base, int depth, std::vector<relatedpictures::Picture>* pictures)
	{
		if (object == page || object == skip || depth > kMaxDepth)
			return;
		if (GMIME_IS_MULTIPART(object)) {
			GMimeMultipart* multipart = GMIME_MULTIPART(object);
			int count = g_mime_multipart_get_count(multipart);
			for (int i = 0; i < count; i++)
				collect_pictures(g_mime_multipart_get_part(multipart, i), page, skip, base,
					depth + 1, pictures);
			return;
		}
		if (!GMIME_IS_PART(object))
			return;
		const char* id = g_mime_object_get_content_id(object);
		std::string location = base != NULL ? location_of(object) : "";
		if ((id == NULL || id[0] == '\0') && location.empty())
			return;
		relatedpictures::Picture picture;
		picture.contentId = id != NULL ? id : "";
		picture.location = base != NULL ? relatedpictures::resolved_location(location, *base) : "";
		picture.type = type_of(object);
		if (decode(GMIME_PART(object), &picture.bytes)
			&& picture.bytes.size() <= relatedpictures::kMaxPictureBytes)
			pictures->push_back(std::move(picture));
	}

	// A message inside the message: its header block, then its body.
	void walk_message(GMimeMessage* message, int depth, Reading* reading)
	{
		if (message == NULL)
			return;
		reading->pieces.push_back({mailpage::Piece::kMarkup,
			mailpage::header_block(header_fields(message, reading->options))});
		GMimeMultipart* related = reading->related;
		GMimeObject* outer = reading->message;
		reading->related = NULL;
		reading->message = g_mime_message_get_mime_part(message);
		walk(reading->message, depth + 1, reading);
		reading->related = related;
		reading->message = outer;
	}

	// The leading headers of a message that is not there (a report of
	// delivery quotes only these): read as a message of no body.
	void walk_headers(GMimePart* leaf, int depth, Reading* reading)
	{
		std::vector<char> bytes;
		decode(leaf, &bytes);
		bytes.insert(bytes.end(), {'\r', '\n', '\r', '\n'});
		std::string bounded;
		if (headerbounds::bound(bytes.data(), bytes.size(), &bounded))
			bytes.assign(bounded.begin(), bounded.end());
		GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
		GMimeParser* parser = g_mime_parser_new_with_stream(stream);
		GMimeMessage* message = g_mime_parser_construct_message(parser, reading->options);
		if (message != NULL) {
			reading->pieces.push_back({mailpage::Piece::kMarkup,
				mailpage::header_block(header_fields(message, reading->options))});
			g_object_unref(message);
		}
		g_object_unref(parser);
		g_object_unref(stream);
		(void)depth;
	}

	void walk_leaf(GMimeObject* object, int depth, Reading* reading)
	{
		std::string type = type_of(object);
		if (GMIME_IS_MESSAGE_PART(object)) {
			walk_message(g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)), depth,
				reading);
			return;
		}
		if (!GMIME_IS_PART(object))
			return;
		GMimePart* leaf = GMIME_PART(object);
		Shown shown = shown_as(object, type);
		if (shown == kNotShown
			|| (is_attachment(object) && !reading->attachments && shown != kShownCalendar)) {
			mailpage::Attachment attachment;
			const char* fileName = g_mime_part_get_filename(leaf);
			attachment.name = fileName != NULL ? fileName : "";
			attachment.type = type;
			std::vector<char> bytes;
			decode(leaf, &bytes);
			attachment.size = bytes.size();
			if (reading->unshown.size() < kMaxPieces)
				reading->unshown.push_back(attachment);
			return;
		}
		if (type == "text/rfc822-headers") {
			walk_headers(leaf, depth, reading);
			return;
		}
		mailpage::Piece piece;
		std::string text = part_text(leaf, shown);
		if (shown == kShownCalendar) {
			std::string block = calendar::block(text.data(), text.size());
			if (!block.empty())
				reading->calendars.push_back(block);
			return;
		}
		if (shown == kShownHTML) {
			piece.kind = mailpage::Piece::kHTML;
			piece.text = text;
			reading->htmlLeaf = leaf;
			reading->htmlPictures.clear();
			reading->htmlBase.clear();
			GMimeObject* related = reading->related != NULL ? GMIME_OBJECT(reading->related) : NULL;
			if (related != NULL) {
				std::string base = location_of(related);
				reading->htmlBase = relatedpictures::resolved_location(location_of(object), base);
				if (reading->htmlBase.empty())
					reading->htmlBase = base;
				collect_pictures(related, object, NULL, &base, 0, &reading->htmlPictures);
			}
			// A cid: names a part of the same message wherever it is, as mail
			// readers take it: some senders leave the multipart/related out.
			if (reading->message != NULL && strcasestr(piece.text.c_str(), "cid:") != NULL)
				collect_pictures(reading->message, object, related, NULL, 0,
					&reading->htmlPictures);
			relatedpictures::inline_pictures(&piece.text, reading->htmlPictures, reading->htmlBase);
		} else {
			textpage::Flowed flowed;
			flowed.flowed = strcasecmp(parameter(object, "format"), "flowed") == 0;
			flowed.delSp = strcasecmp(parameter(object, "delsp"), "yes") == 0;
			piece.kind = mailpage::Piece::kMarkup;
			piece.text = textpage::fragment(text.data(), text.size(), flowed);
		}
		reading->pieces.push_back(piece);
	}

	// The part of a multipart/related that its start parameter names by its
	// Content-ID, or -1.
	int start_part(GMimeMultipart* related)
	{
		std::string start = parameter(GMIME_OBJECT(related), "start");
		if (start.size() >= 2 && start[0] == '<' && start[start.size() - 1] == '>')
			start = start.substr(1, start.size() - 2);
		if (start.empty())
			return -1;
		int count = g_mime_multipart_get_count(related);
		for (int i = 0; i < count; i++) {
			const char* id = g_mime_object_get_content_id(g_mime_multipart_get_part(related, i));
			if (id != NULL && start == id)
				return i;
		}
		return -1;
	}

	void walk(GMimeObject* object, int depth, Reading* reading)
	{
		if (object == NULL || depth > kMaxDepth)
			return;
		if (reading->pieces.size() >= kMaxPieces) {
			if (!reading->cut)
				fprintf(stderr,
					"%s: %s: the message has more than %d parts to show; showing the "
					"first %d\n",
					reading->program, reading->name, (int)kMaxPieces, (int)kMaxPieces);
			reading->cut = true;
			return;
		}
		if (!GMIME_IS_MULTIPART(object)) {
			walk_leaf(object, depth, reading);
			return;
		}
		GMimeMultipart* multipart = GMIME_MULTIPART(object);
		int count = g_mime_multipart_get_count(multipart);
		GMimeContentType* type = g_mime_object_get_content_type(object);
		const char* subtype = type != NULL ? g_mime_content_type_get_media_subtype(type) : "";
		if (subtype == NULL)
			subtype = "";
		if (strcasecmp(subtype, "alternative") == 0) {
			// One alternative: the first that holds HTML, else the first
			// that shows anything. An invitation's calendar is shown
			// whichever is chosen.
			for (int i = 0; i < count; i++) {
				GMimeObject* child = g_mime_multipart_get_part(multipart, i);
				if (leaf_shown(child) == kShownCalendar)
					walk_leaf(child, depth + 1, reading);
			}
			size_t before = reading->pieces.size();
			for (int pass = 0; pass < 2; pass++) {
				for (int i = 0; i < count && reading->pieces.size() == before; i++) {
					GMimeObject* child = g_mime_multipart_get_part(multipart, i);
					// Alternatives not chosen are not the message's
					// attachments.
					Shown shown = leaf_shown(child);
					if (shown != kShownCalendar && shown != kNotShown
						&& holds_html(child, depth + 1) == (pass == 0))
						walk(child, depth + 1, reading);
				}
			}
			return;
		}
		if (strcasecmp(subtype, "related") == 0 || strcasecmp(subtype, "signed") == 0) {
			// The page and the pictures it shows; the text and its signature.
			size_t before = reading->pieces.size();
			GMimeMultipart* outer = reading->related;
			if (strcasecmp(subtype, "related") == 0)
				reading->related = multipart;
			// The root first: the part its start parameter names (RFC 2387),
			// else the first. Its pictures are the page's, not attachments.
			int root = strcasecmp(subtype, "related") == 0 ? start_part(multipart) : -1;
			for (int n = -1; n < count && reading->pieces.size() == before; n++) {
				int i = n < 0 ? root : n;
				GMimeObject* child = i >= 0 ? g_mime_multipart_get_part(multipart, i) : NULL;
				if (child != NULL && (n < 0 || i != root) && leaf_shown(child) != kNotShown)
					walk(child, depth + 1, reading);
			}
			reading->related = outer;
			return;
		}
		// Mixed, a digest, a report and any other kind: each part in order.
		for (int i = 0; i < count; i++)
			walk(g_mime_multipart_get_part(multipart, i), depth + 1, reading);
	}

	// The raw value of the field, mended for GMime to decode.
	std::string mended_value(GMimeMessage* message, const char* name)
	{
		GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(message));
		GMimeHeader* field = list != NULL ? g_mime_header_list_get_header(list, name) : NULL;
		const char* raw = field != NULL ? g_mime_header_get_raw_value(field) : NULL;
		return raw != NULL ? headertext::mended(raw) : "";
	}

	// The field's addresses as one line, and the first one's name (else its
	// address) as the sender of a listing.
	std::string address_field(GMimeMessage* message, const char* name, GMimeParserOptions* options,
		std::string* sender)
	{
		std::string value = mended_value(message, name);
		InternetAddressList* list = internet_address_list_parse(options, value.c_str());
		if (list == NULL)
			return "";
		std::string text = take(internet_address_list_to_string(list, NULL, FALSE));
		InternetAddress* first = internet_address_list_length(list) > 0
			? internet_address_list_get_address(list, 0)
			: NULL;
		if (sender != NULL && first != NULL) {
			const char* firstName = internet_address_get_name(first);
			if (firstName != NULL && firstName[0] != '\0')
				*sender = firstName;
			else if (INTERNET_ADDRESS_IS_MAILBOX(first))
				*sender = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first));
			*sender = charset::valid_utf8(sender->data(), sender->size());
		}
		g_object_unref(list);
		return charset::valid_utf8(text.data(), text.size());
	}

	std::string text_field(GMimeMessage* message, const char* name, GMimeParserOptions* options)
	{
		std::string value = mended_value(message, name);
		std::string text = take(g_mime_utils_header_decode_text(options, value.c_str()));
		// Without the space the field's name leaves before it; the folding
		// is undone already, and line breaks of encoded words are the
		// sender's text.
		for (char& c : text) {
			if (c == '\t')
				c = ' ';
		}
		size_t start = text.find_first_not_of(' ');
		text = start == std::string::npos ? std::string() : text.substr(start);
		return charset::valid_utf8(text.data(), text.size());
	}

	void take_headers(GMimeMessage* message, GMimeParserOptions* options, Headers* headers)
	{
		headers->sender.clear();
		headers->from = address_field(message, "From", options, &headers->sender);
		headers->to = address_field(message, "To", options, NULL);
		headers->date = text_field(message, "Date", options);
		headers->subject = text_field(message, "Subject", options);
		GDateTime* date = g_mime_message_get_date(message);
		headers->dated = date != NULL;
		headers->time = date != NULL ? (long long)g_date_time_to_unix(date) : 0;
	}

	// The charset of the first text part that names one: raw 8-bit header
	// text is most likely in it.
	std::string body_charset(GMimeObject* object, int depth)
	{
		if (object == NULL || depth > kMaxDepth)
			return "";
		if (GMIME_IS_MULTIPART(object)) {
			GMimeMultipart* multipart = GMIME_MULTIPART(object);
			int count = g_mime_multipart_get_count(multipart);
			for (int i = 0; i < count; i++) {
				std::string found = body_charset(g_mime_multipart_get_part(multipart, i),
					depth + 1);
				if (!found.empty())
					return found;
			}
			return "";
		}
		return charset::iconv_name(parameter(object, "charset"));
	}

	void init_once()
	{
		static bool initialised = false;
		if (!initialised) {
			// The library's crypto back end ignores SIGPIPE for the pipes to
			// its helpers, which a reader of mail never starts; the host's
			// output into a closed pipe then ends it as it ends any program.
			struct sigaction pipe;
			bool saved = sigaction(SIGPIPE, NULL, &pipe) == 0;
			g_mime_init();
			if (saved)
				sigaction(SIGPIPE, &pipe, NULL);
			initialised = true;
		}
	}

	// The reader's settings of the MIME library, the same for a listing:
	// encoded words read loosely, as mail readers read them.
	GMimeParserOptions* new_options()
	{
		GMimeParserOptions* options = g_mime_parser_options_new();
		g_mime_parser_options_set_rfc2047_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
		return options;
	}

	// Raw 8-bit header text: UTF-8 when it is, else in the body's charset,
	// else in windows-1252.
	void set_fallbacks(GMimeParserOptions* options, GMimeMessage* message)
	{
		std::string bodyCharset = body_charset(g_mime_message_get_mime_part(message), 0);
		const char* fallbacks[] = {"UTF-8",
			bodyCharset.empty() ? "WINDOWS-1252" : bodyCharset.c_str(), "WINDOWS-1252", NULL};
		g_mime_parser_options_set_fallback_charsets(options, fallbacks);
	}

	GMimeMessage* construct(const char* bytes, size_t length, GMimeParserOptions* options)
	{
		// A copy only when a header block is past the bounds.
		std::string bounded;
		if (headerbounds::bound(bytes, length, &bounded)) {
			bytes = bounded.data();
			length = bounded.size();
		}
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

bool read_message(const char* program, const char* name, const std::vector<char>& bytes,
	const std::function<bool(const std::string& type)>& accept, Headers* headers, Part* part,
	bool* found)
{
	init_once();
	*found = false;
	Reading reading;
	reading.program = program;
	reading.name = name;

	GMimeParserOptions* options = new_options();
	g_mime_parser_options_set_warning_callback(options, on_warning, &reading);
	reading.options = options;
	GMimeMessage* message = construct(bytes.empty() ? "" : bytes.data(), bytes.size(), options);
	bool read = message != NULL;
	if (message != NULL) {
		set_fallbacks(options, message);
		take_headers(message, options, headers);
		GMimeObject* body = g_mime_message_get_mime_part(message);
		reading.message = body;
		walk(body, 0, &reading);
		if (reading.pieces.empty() && reading.calendars.empty()) {
			reading.attachments = true;
			reading.unshown.clear();
			walk(body, 0, &reading);
		}
		bool shows = !reading.pieces.empty() || !reading.calendars.empty()
			|| !reading.unshown.empty();
		if (shows && accept("text/html")) {
			*found = true;
			part->type = "text/html";
			part->fileName.clear();
			const mailpage::Piece* only = reading.pieces.size() == 1 && reading.calendars.empty()
					&& reading.unshown.empty()
				? &reading.pieces[0]
				: NULL;
			if (only != NULL && only->kind == mailpage::Piece::kHTML) {
				// A page alone goes as it came, its name and bytes.
				take_part(reading.htmlLeaf, "text/html", part);
				relatedpictures::inline_pictures(&part->bytes, reading.htmlPictures,
					reading.htmlBase);
			} else {
				std::string page = mailpage::compose(reading.calendars, reading.pieces,
					reading.unshown);
				part->bytes.assign(page.begin(), page.end());
			}
		}
		g_object_unref(message);
	} else
		fprintf(stderr, "%s: %s: no message could be read from it\n", program, name);
	g_mime_parser_options_free(options);
	return read;
}

bool read_headers(const char* bytes, size_t length, Headers* headers)
{
	init_once();
	GMimeParserOptions* options = new_options();
	GMimeMessage* message = construct(length == 0 ? "" : bytes, length, options);
	if (message != NULL) {
		set_fallbacks(options, message);
		take_headers(message, options, headers);
		g_object_unref(message);
	}
	g_mime_parser_options_free(options);
	return message != NULL;
}

} // namespace mailfile
