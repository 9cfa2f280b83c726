// Mailboxes for the host: an mbox file (messages one after another, each
// after a "From " line) or a maildir folder (cur/ and new/, a file a
// message), listed one line a message as mlist and mscan do, and any one
// message taken out to be shown. A file that is not an mbox is a mailbox of
// one message, or none (a page).
#ifndef ORVET_HOST_MAILBOX_H
#define ORVET_HOST_MAILBOX_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace mailbox {

// Where a message lies in an mbox's bytes: its "From " line excluded, the
// blank line that parts it from the next excluded.
struct Span {
	uint64_t offset;
	uint64_t length;
};

// The splitting of split_mbox, fed in pieces of any size: an mbox file is
// read a block at a time, however big it is.
class MboxSplitter {
public:
	void Feed(const char* bytes, size_t length);
	// The spans, once the bytes are all fed; none when they do not start with
	// "From ".
	std::vector<Span> Finish();

private:
	void EndLine();

	std::vector<Span> fSpans;
	uint64_t fOffset = 0; // of the next byte fed
	uint64_t fLineStart = 0;
	char fHead[5]; // the line's first bytes, to tell a "From " line
	size_t fHeadLength = 0;
	bool fLines = false; // a line has ended
	bool fMbox = false;
	uint64_t fMessageStart = 0;
	uint64_t fBlankLine = 0; // the length of the message's last line when blank
};

// The messages of an mbox: one starts at the file's start and at each line
// that starts with "From " (mboxo and mboxrd alike; a line that should read
// "From " inside a message was written as ">From "). Bytes that do not
// start with "From " hold none.
std::vector<Span> split_mbox(const char* bytes, size_t length);

// A message's bytes as they were before they went into the mbox: one ">"
// taken off each line that starts with ">From ", ">>From ", ... (mboxrd's
// quoting, which reads mboxo's ">From " right too).
void unescape_from_lines(const char* bytes, size_t length, std::vector<char>* out);

// Whether path is a maildir: a folder with cur/ and new/ in it.
bool is_maildir(const std::string& path);

class Mailbox {
public:
	enum Kind {
		kPage, // a file that is neither a message nor an mbox
		kMessage, // one message in a file of its own
		kMbox,
		kMaildir,
	};

	// Reads path: a maildir's file names, an mbox file's messages (read a
	// block at a time, of any size), or any other file whole (at most limit
	// bytes; - for standard input, an mbox too). False, after saying why on
	// standard error, when it cannot be read.
	bool Open(const char* program, const std::string& path, size_t limit);

	Kind GetKind() const { return fKind; }
	bool IsFolderOrMbox() const { return fKind == kMbox || fKind == kMaildir; }
	size_t Count() const;

	// Message number (from 1) into bytes, unescaped. False, after saying why
	// on standard error, when there is no such message, it is more than the
	// limit, or its file cannot be read.
	bool Take(size_t number, std::vector<char>* bytes);
	// The file's bytes as read, for a page or a message of its own.
	std::vector<char>& Bytes() { return fBytes; }

	// One line a message on out: number, date, sender, subject. False when
	// a message could not be read (said on standard error; the others are
	// still listed).
	bool List(FILE* out);

	Mailbox() = default;
	Mailbox(const Mailbox&) = delete;
	Mailbox& operator=(const Mailbox&) = delete;
	~Mailbox();

private:
	bool ReadMaildir();
	bool ReadMbox(int fd);
	bool ReadSpan(const Span& span, size_t most, std::vector<char>* bytes);
	bool Header(size_t index, std::vector<char>* header);

	const char* fProgram = "";
	std::string fPath;
	size_t fLimit = 0;
	Kind fKind = kPage;
	std::vector<char> fBytes;
	int fFile = -1; // an mbox file's, read as its messages are taken
	std::vector<Span> fSpans; // an mbox's messages
	std::vector<std::string> fFiles; // a maildir's, in reading order
};

// The listing's line for message number: "   3  2026-12-21 09:30  Sender
// Name            Subject", the date in local time, a message without one
// with a dash; control characters escaped.
std::string list_line(size_t number, const char* header, size_t length);

} // namespace mailbox

#endif
