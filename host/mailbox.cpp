/*
 * Opens a path or standard input as a mailbox, lists its messages and takes single ones out. Open
 * settles the kind, and Count, Header and Take branch on it, so it has to succeed first. An mbox
 * file is scanned once by MboxSplitter into spans and its messages are read from the open
 * descriptor later; an mbox from standard input has its spans point into fBytes instead. A maildir
 * keeps sorted paths, and each file is opened when its header or message is wanted. List goes
 * through Header and list_line, reading headers only.
 */
#include "host/mailbox.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "host/mail_file.h"
#include "host/printable.h"
#include "cli/tool_io.h"

namespace mailbox {

namespace {

	// A listing reads no more of a message than this to find its header.
	const size_t kMaxHeader = 256u << 10;
	const size_t kSenderColumns = 20;

	bool is_folder(const std::string& path)
	{
		struct stat st;
		return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
	}

	// The header's end: the blank line after it, or all the bytes.
	size_t header_length(const char* bytes, size_t length)
	{
		// The length returned takes in the last header line's end but not the blank line: "A:
		// b\n\nHi" gives 5. A blank line found always gives less than length, which read_header_of
		// relies on.
		for (size_t i = 0; i + 1 < length; i++) {
			if (bytes[i] != '\n')
				continue;
			if (bytes[i + 1] == '\n')
				return i + 1;
			if (bytes[i + 1] == '\r' && i + 2 < length && bytes[i + 2] == '\n')
				return i + 1;
		}
		return length;
	}

	// A maildir file's name starts with its delivery time ("1766741400.M120P3.host:2,S"),
	// which orders a folder as mail readers do; one named otherwise takes its
	// modification time.
	struct MaildirFile {
		long long seconds;
		long long microseconds;
		std::string name;
		std::string path;
	};

	bool earlier(const MaildirFile& a, const MaildirFile& b)
	{
		if (a.seconds != b.seconds)
			return a.seconds < b.seconds;
		if (a.microseconds != b.microseconds)
			return a.microseconds < b.microseconds;
		// The name settles equal times, so the order does not hang on the order in which readdir
		// gave the files.
		return a.name < b.name;
	}

	MaildirFile maildir_file(const std::string& folder, const char* name, time_t modified)
	{
		MaildirFile file{0, 0, name, folder + "/" + name};
		const char* p = name;
		if (*p >= '0' && *p <= '9') {
			// The bound is tested before each digit is added, so the value stays below 10^13 and
			// cannot overflow however long the digits run. "1766741400.M120P3.host" gives
			// 1766741400 seconds and, below, 120 microseconds.
			while (*p >= '0' && *p <= '9' && file.seconds < 1000000000000LL)
				file.seconds = file.seconds * 10 + (*p++ - '0');
			if (p[0] == '.' && p[1] == 'M') {
				for (p += 2; *p >= '0' && *p <= '9' && file.microseconds < 1000000000LL; p++)
					file.microseconds = file.microseconds * 10 + (*p - '0');
			}
		} else
			file.seconds = (long long)modified;
		return file;
	}

	// Up to the blank line after the header, or kMaxHeader bytes.
	bool read_header_of(const char* program, const std::string& path, std::vector<char>* header)
	{
		// O_NONBLOCK keeps the open from waiting on a FIFO with no writer; fstat then turns away
		// anything but a regular file.
		int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		struct stat st;
		if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
			fprintf(stderr, "%s: cannot read %s: %s\n", program, path.c_str(),
				fd < 0 ? strerror(errno) : "not a regular file");
			if (fd >= 0)
				close(fd);
			return false;
		}
		header->clear();
		char block[16384];
		while (header->size() < kMaxHeader) {
			// Asking for no more than the room left keeps the header within kMaxHeader exactly.
			ssize_t got = read(fd, block, std::min(sizeof(block), kMaxHeader - header->size()));
			if (got < 0 && errno == EINTR)
				continue;
			if (got < 0) {
				fprintf(stderr, "%s: cannot read %s: %s\n", program, path.c_str(), strerror(errno));
				close(fd);
				return false;
			}
			if (got == 0)
				break;
			size_t before = header->size();
			header->insert(header->end(), block, block + got);
			// The blank line may straddle two blocks.
			size_t from = before >= 3 ? before - 3 : 0;
			// Only the new bytes and the three before them are searched, not the whole header
			// again. The longest pattern, "\n\r\n", is three bytes, so one begun in the last block
			// lies within that overlap.
			size_t end = header_length(header->data() + from, header->size() - from);
			if (from + end < header->size()) {
				header->resize(from + end);
				break;
			}
		}
		close(fd);
		return true;
	}

	// The code point of the UTF-8 sequence at text[*i], which *i is moved
	// past; a byte that starts none stands for itself.
	unsigned next_code_point(const std::string& text, size_t* i)
	{
		unsigned char c = (unsigned char)text[(*i)++];
		int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
		// The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for one, two or three bytes
		// to follow. E2 80 A6 gives 2, then 0x80, then 0x2026.
		unsigned code = more == 0 ? c : c & (0x3f >> more);
		// Stops at a byte that continues nothing, so a broken sequence does not swallow the
		// character after it.
		for (; more > 0 && *i < text.size() && ((unsigned char)text[*i] & 0xc0) == 0x80; more--)
			code = code << 6 | ((unsigned char)text[(*i)++] & 0x3f);
		return code;
	}

	// The columns a terminal gives the character: two for the wide East
	// Asian scripts and emoji, none for a combining mark, else one.
	size_t width_of(unsigned code)
	{
		if ((code >= 0x0300 && code <= 0x036f) || code == 0x200d
			|| (code >= 0xfe00 && code <= 0xfe0f))
			return 0;
		bool wide = (code >= 0x1100 && code <= 0x115f) || (code >= 0x2e80 && code <= 0xa4cf)
			|| (code >= 0xac00 && code <= 0xd7a3) || (code >= 0xf900 && code <= 0xfaff)
			|| (code >= 0xfe30 && code <= 0xfe4f) || (code >= 0xff00 && code <= 0xff60)
			|| (code >= 0xffe0 && code <= 0xffe6) || (code >= 0x1f300 && code <= 0x1faff)
			|| (code >= 0x20000 && code <= 0x3fffd);
		return wide ? 2 : 1;
	}

	size_t columns(const std::string& text)
	{
		size_t count = 0;
		for (size_t i = 0; i < text.size();)
			count += width_of(next_code_point(text, &i));
		return count;
	}

	// Cut to width columns, with "…" where cut, and padded with spaces.
	std::string fit(const std::string& text, size_t width)
	{
		if (columns(text) > width) {
			std::string cut;
			size_t used = 0;
			for (size_t i = 0; i < text.size();) {
				size_t at = i;
				size_t wide = width_of(next_code_point(text, &i));
				// One column is kept for the "…". With a width of 20 and 18 columns used, a wide
				// character would make 20, over 19: it is left out, and one space after the "…"
				// fills the gap.
				if (used + wide > width - 1)
					break;
				cut.append(text, at, i - at);
				used += wide;
			}
			return cut + "\xe2\x80\xa6" + std::string(width - 1 - used, ' ');
		}
		return text + std::string(width - columns(text), ' ');
	}

	std::string messages_text(size_t count)
	{
		if (count == 0)
			return "none";
		return count == 1 ? std::string("1 message") : std::to_string(count) + " messages";
	}

} // namespace

void MboxSplitter::Feed(const char* bytes, size_t length)
{
	for (size_t i = 0; i < length;) {
		// The rest of the line, up to its line end or to the piece's end.
		const char* newline = (const char*)memchr(bytes + i, '\n', length - i);
		size_t end = newline != NULL ? (size_t)(newline - bytes) + 1 : length;
		// The first five bytes are gathered across calls, so a "From " cut by the end of a piece
		// is still recognised.
		for (size_t k = i; k < end && fHeadLength < sizeof(fHead); k++)
			fHead[fHeadLength++] = bytes[k];
		// The offset moves past the line before EndLine runs, which takes it as the line's end.
		fOffset += end - i;
		i = end;
		if (newline != NULL)
			EndLine();
	}
}

// Closes the line between fLineStart and fOffset. For "From a\nHi\n\nFrom b\nYo\n" the second
// "From " line starts at 11 after a blank line of 1, so the first span is offset 7, length 11 - 1
// - 7 = 3; Finish adds offset 18, length 3.
void MboxSplitter::EndLine()
{
	uint64_t length = fOffset - fLineStart;
	bool from = fHeadLength == sizeof(fHead) && memcmp(fHead, "From ", 5) == 0;
	bool blank = (length == 1 && fHead[0] == '\n')
		|| (length == 2 && fHead[0] == '\r' && fHead[1] == '\n');
	// The first line alone decides whether the bytes are an mbox; it has no message before it to
	// close.
	if (!fLines) {
		fLines = true;
		fMbox = from;
	} else if (fMbox && from)
		fSpans.push_back(Span{fMessageStart, fLineStart - fBlankLine - fMessageStart});
	if (from)
		fMessageStart = fOffset;
	// A blank line before the next "From " line parts the messages.
	fBlankLine = blank && !from ? length : 0;
	fLineStart = fOffset;
	fHeadLength = 0;
}

std::vector<Span> MboxSplitter::Finish()
{
	if (fOffset > fLineStart)
		EndLine(); // a last line without its line end
	if (fMbox)
		fSpans.push_back(Span{fMessageStart, fOffset - fBlankLine - fMessageStart});
	// Cleared so that another call does not add the last message again.
	fMbox = false;
	return std::move(fSpans);
}

std::vector<Span> split_mbox(const char* bytes, size_t length)
{
	MboxSplitter splitter;
	splitter.Feed(bytes, length);
	return splitter.Finish();
}

void unescape_from_lines(const char* bytes, size_t length, std::vector<char>* out)
{
	out->clear();
	out->reserve(length);
	size_t i = 0;
	while (i < length) {
		size_t quotes = 0;
		while (i + quotes < length && bytes[i + quotes] == '>')
			quotes++;
		// Only the first '>' is skipped and the rest of the line is copied as it stands: ">>From
		// x" becomes ">From x", while "> From x" is kept. The length test keeps memcmp inside the
		// bytes.
		if (quotes > 0 && i + quotes + 5 <= length && memcmp(bytes + i + quotes, "From ", 5) == 0)
			i++; // one '>' less
		const char* newline = (const char*)memchr(bytes + i, '\n', length - i);
		size_t end = newline != NULL ? (size_t)(newline - bytes) + 1 : length;
		out->insert(out->end(), bytes + i, bytes + end);
		i = end;
	}
}

bool is_maildir(const std::string& path)
{
	return is_folder(path + "/cur") && is_folder(path + "/new");
}

bool Mailbox::Open(const char* program, const std::string& path, size_t limit)
{
	fProgram = program;
	fPath = path;
	fLimit = limit;
	if (path != "-" && is_folder(path) && is_maildir(path)) {
		fKind = kMaildir;
		return ReadMaildir();
	}
	if (path != "-") {
		// An mbox file may be far bigger than any one message: it is read a
		// block at a time, and a message when it is taken.
		int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		struct stat st;
		char head[5];
		// pread leaves the file position at 0, so ReadMbox still reads from the first byte.
		if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
			&& pread(fd, head, sizeof(head), 0) == (ssize_t)sizeof(head)
			&& memcmp(head, "From ", 5) == 0) {
			fKind = kMbox;
			// Owned by the object before the scan starts, so the destructor closes it even when
			// ReadMbox fails.
			fFile = fd;
			return ReadMbox(fd);
		}
		if (fd >= 0)
			close(fd);
	}
	if (!toolio::read_input(program, path.c_str(), limit, &fBytes))
		return false;
	if (fBytes.size() >= 5 && memcmp(fBytes.data(), "From ", 5) == 0) {
		fKind = kMbox;
		// fFile stays -1 here, which tells ReadSpan to take the messages from fBytes.
		fSpans = split_mbox(fBytes.data(), fBytes.size());
	} else
		fKind = mailfile::looks_like_message(fBytes.data(), fBytes.size()) ? kMessage : kPage;
	return true;
}

Mailbox::~Mailbox()
{
	if (fFile >= 0)
		close(fFile);
}

bool Mailbox::ReadMbox(int fd)
{
	MboxSplitter splitter;
	std::vector<char> block(1u << 20);
	for (;;) {
		ssize_t got = read(fd, block.data(), block.size());
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			fprintf(stderr, "%s: cannot read %s: %s\n", fProgram, fPath.c_str(), strerror(errno));
			return false;
		}
		if (got == 0)
			break;
		splitter.Feed(block.data(), (size_t)got);
	}
	fSpans = splitter.Finish();
	return true;
}

bool Mailbox::ReadSpan(const Span& span, size_t most, std::vector<char>* bytes)
{
	// The smaller of the two is taken in 64 bits before the cast, so a span beyond size_t is not
	// cut to a wrong length. Header passes kMaxHeader to read just a message's start.
	size_t length = (size_t)std::min<uint64_t>(span.length, most);
	if (fFile < 0) {
		bytes->assign(fBytes.data() + span.offset, fBytes.data() + span.offset + length);
		return true;
	}
	bytes->resize(length);
	size_t done = 0;
	while (done < length) {
		ssize_t got = pread(fFile, bytes->data() + done, length - done,
			(off_t)(span.offset + done));
		if (got < 0 && errno == EINTR)
			continue;
		// Zero bytes inside a span means the file has shrunk since it was scanned; a short message
		// is refused rather than returned.
		if (got <= 0) {
			fprintf(stderr, "%s: cannot read %s: %s\n", fProgram, fPath.c_str(),
				got < 0 ? strerror(errno) : "it was cut short while it was read");
			return false;
		}
		done += (size_t)got;
	}
	return true;
}

bool Mailbox::ReadMaildir()
{
	std::vector<MaildirFile> files;
	for (const char* sub : {"new", "cur"}) {
		std::string folder = fPath + "/" + sub;
		DIR* dir = opendir(folder.c_str());
		if (dir == NULL) {
			fprintf(stderr, "%s: cannot read %s: %s\n", fProgram, folder.c_str(), strerror(errno));
			return false;
		}
		while (struct dirent* entry = readdir(dir)) {
			// Dot files are not messages; nor is anything but a regular file.
			struct stat st;
			// With no flags fstatat follows symbolic links, so a link to a regular file counts as
			// a message.
			if (entry->d_name[0] == '.' || fstatat(dirfd(dir), entry->d_name, &st, 0) != 0
				|| !S_ISREG(st.st_mode))
				continue;
			files.push_back(maildir_file(folder, entry->d_name, st.st_mtime));
		}
		closedir(dir);
	}
	// Sorted over both folders together, so message numbers follow delivery time whether a message
	// lies in new or cur.
	std::sort(files.begin(), files.end(), earlier);
	fFiles.reserve(files.size());
	for (MaildirFile& file : files)
		fFiles.push_back(std::move(file.path));
	return true;
}

size_t Mailbox::Count() const
{
	switch (fKind) {
	case kMbox:
		return fSpans.size();
	case kMaildir:
		return fFiles.size();
	case kMessage:
		return 1;
	default:
		return 0;
	}
}

bool Mailbox::Take(size_t number, std::vector<char>* bytes)
{
	// An empty file is let past to the range check, which reports that the mailbox holds none.
	if (fKind == kPage && !fBytes.empty()) {
		fprintf(stderr, "%s: %s: neither a mailbox nor a message\n", fProgram, fPath.c_str());
		return false;
	}
	if (number < 1 || number > Count()) {
		fprintf(stderr, "%s: %s: no message %zu; the mailbox holds %s\n", fProgram, fPath.c_str(),
			number, messages_text(Count()).c_str());
		return false;
	}
	switch (fKind) {
	case kMbox: {
		const Span& span = fSpans[number - 1];
		// Checked before reading, so the ReadSpan below, capped at fLimit, always gets the whole
		// message.
		if (span.length > fLimit) {
			fprintf(stderr, "%s: %s: message %zu is more than %s, the most it shows\n", fProgram,
				fPath.c_str(), number, toolio::size_text(fLimit).c_str());
			return false;
		}
		std::vector<char> quoted;
		if (!ReadSpan(span, fLimit, &quoted))
			return false;
		unescape_from_lines(quoted.data(), quoted.size(), bytes);
		return true;
	}
	case kMaildir:
		return toolio::read_input(fProgram, fFiles[number - 1].c_str(), fLimit, bytes);
	default:
		// The bytes are handed over, not copied: a message of its own can be taken once, and its
		// header has to be read before that.
		bytes->swap(fBytes);
		fBytes.clear();
		return true;
	}
}

// index counts from 0, unlike Take's number, and is not checked: List keeps it below Count().
bool Mailbox::Header(size_t index, std::vector<char>* header)
{
	if (fKind == kMaildir)
		return read_header_of(fProgram, fFiles[index], header);
	if (fKind != kMbox) {
		header->assign(fBytes.begin(),
			fBytes.begin() + header_length(fBytes.data(), std::min(fBytes.size(), kMaxHeader)));
		return true;
	}
	if (!ReadSpan(fSpans[index], kMaxHeader, header))
		return false;
	// The bytes read may run on into the body; they are cut at the blank line.
	header->resize(header_length(header->data(), header->size()));
	return true;
}

bool Mailbox::List(FILE* out)
{
	// An empty file is no error here: the loop below runs zero times and the result is true.
	if (fKind == kPage && !fBytes.empty()) {
		fprintf(stderr, "%s: %s: neither a mailbox nor a message\n", fProgram, fPath.c_str());
		return false;
	}
	bool all = true;
	std::vector<char> header;
	for (size_t i = 0; i < Count(); i++) {
		if (!Header(i, &header)) {
			all = false;
			continue;
		}
		fputs(list_line(i + 1, header.data(), header.size()).c_str(), out);
	}
	return all;
}

std::string list_line(size_t number, const char* header, size_t length)
{
	mailfile::Headers headers;
	mailfile::read_headers(header, length, &headers);
	char date[64] = "-";
	if (headers.dated) {
		time_t time = (time_t)headers.time;
		struct tm local;
		// localtime_r fails on a year that struct tm cannot hold, and after strftime returns 0 the
		// buffer's contents are not defined, so the dash is put back.
		if (localtime_r(&time, &local) == NULL
			|| strftime(date, sizeof(date), "%Y-%m-%d %H:%M", &local) == 0)
			strcpy(date, "-");
	}
	char start[96];
	// Large enough for any number: 20 digits, four spaces and a date of at most 63 characters come
	// to 87.
	snprintf(start, sizeof(start), "%4zu  %-16s  ", number, date);
	std::string subject = hostreport::printable(headers.subject);
	// The sender is escaped before it is fitted, so the columns counted are those printed. The
	// subject ends the line and is not cut.
	return start + fit(hostreport::printable(headers.sender), kSenderColumns) + "  "
		+ (subject.empty() ? std::string("(no subject)") : subject) + "\n";
}

} // namespace mailbox
