// The host's mailboxes: an mbox split into its messages and unescaped as it
// was written, a maildir in delivery order, and the listing's lines.
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/mailbox.h"
#include "tests/support/test_env.h"

namespace {

// Splitting and unescaping are separate steps: split_mbox gives offsets and lengths into the
// caller's text, and unescape_from_lines turns each stretch into a message, so a failing case may
// come from either. Text without a message gives an empty list, which is not the same as a list of
// empty messages.
std::vector<std::string> messages_of(const std::string& mbox)
{
	std::vector<std::string> messages;
	for (const mailbox::Span& span : mailbox::split_mbox(mbox.data(), mbox.size())) {
		// A fresh buffer for each span, so no message can carry bytes of the one before.
		std::vector<char> bytes;
		mailbox::unescape_from_lines(mbox.data() + span.offset, span.length, &bytes);
		messages.emplace_back(bytes.begin(), bytes.end());
	}
	return messages;
}

} // namespace

TEST(Mailbox, SplitsAnMboxAndUndoesItsFromQuoting)
{
	// The expected messages hold neither the separator line nor the blank line before the next
	// separator: "end\n\n" followed by "From b" ends as "end\n". Text must begin with a separator
	// to count as an mbox, so "Subject: 1\n\nFrom here\n" gives nothing although a later line
	// starts with "From ".
	const struct {
		const char* name;
		std::string mbox;
		std::vector<std::string> messages;
	} cases[] = {
		{"mboxo: a line that read \"From \" was written \">From \"",
			"From a@x Mon Dec 21 09:30:00 2026\nSubject: 1\n\n>From the start\nend\n\n"
			"From b@x Mon Dec 21 09:31:00 2026\nSubject: 2\n\nbody\n",
			{"Subject: 1\n\nFrom the start\nend\n", "Subject: 2\n\nbody\n"}},
		{"mboxrd: each quoting level loses one \">\"",
			"From a@x Mon Dec 21 09:30:00 2026\nSubject: 1\n\n>>From quoted\n>>>From deeper\n"
			">not From\n> From\n",
			{"Subject: 1\n\n>From quoted\n>>From deeper\n>not From\n> From\n"}},
		{"only \"From \" at a line's start parts messages",
			"From a@x\nSubject: 1\n\nFromage\nsent From here\nFrom: no separator\nFrom b@x\nS: 2\n",
			{"Subject: 1\n\nFromage\nsent From here\nFrom: no separator\n", "S: 2\n"}},
		{"CRLF lines, the blank separator line dropped",
			"From a@x\r\nSubject: 1\r\n\r\nbody\r\n\r\nFrom b@x\r\nSubject: 2\r\n\r\nx",
			{"Subject: 1\r\n\r\nbody\r\n", "Subject: 2\r\n\r\nx"}},
		{"empty messages, and a From line with no line end", "From a@x\nFrom b@x\n\nFrom c@x",
			{"", "", ""}},
		{"not an mbox", "Subject: 1\n\nFrom here\n", {}},
		{"empty", "", {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(messages_of(c.mbox), c.messages);
	}
}

TEST(Mailbox, ListsAMaildirInDeliveryOrderAndTakesItsMessages)
{
	std::string folder = testenv::Path("Maildir");
	testenv::MakeDirs(folder + "/cur");
	testenv::MakeDirs(folder + "/new");
	testenv::MakeDirs(folder + "/tmp");
	// Delivered in this order: seconds first, then the microseconds, which a
	// comparison of the names would get wrong (M40 before M5).
	testenv::WriteFile(folder + "/new/1766397600.M40P1.host",
		"From: Third <c@example.org>\nSubject: third\n\n<p>3</p>\n");
	// A day earlier than the other two (86400 seconds), and written after the one in new, so
	// neither the folder nor the order of writing gives the expected order.
	testenv::WriteFile(folder + "/cur/1766311200.M1P1.host:2,S",
		"From: a@example.org\nSubject: first\nDate: Mon, 21 Dec 2026 10:00:00 +0000\n\n<p>1</p>\n");
	testenv::WriteFile(folder + "/cur/1766397600.M5P1.host:2,",
		"From: =?UTF-8?Q?Zo=C3=A9?= <z@example.org>\nSubject: second\n\n<p>2</p>\n");
	// This hidden file, the one in tmp and the directory in cur must all be passed over, which
	// leaves three messages.
	testenv::WriteFile(folder + "/cur/.hidden", "From: x\n\n");
	testenv::WriteFile(folder + "/tmp/1766397601.M1P1.host", "From: x\nSubject: unfinished\n\n");
	testenv::MakeDirs(folder + "/cur/not-a-message");
	EXPECT_TRUE(mailbox::is_maildir(folder));
	// A folder without the maildir subfolders is not a maildir, even when it holds message files.
	EXPECT_FALSE(mailbox::is_maildir(folder + "/cur"));

	// Listed times are local, so the zone is fixed before anything is listed; tzset makes the C
	// library take up the change.
	setenv("TZ", "UTC", 1);
	tzset();
	mailbox::Mailbox box;
	ASSERT_TRUE(box.Open("test", folder, 1 << 20));
	EXPECT_EQ(box.GetKind(), mailbox::Mailbox::kMaildir);
	ASSERT_EQ(box.Count(), 3u);
	std::string listing = testenv::Path("listing");
	FILE* out = fopen(listing.c_str(), "w");
	ASSERT_NE(out, nullptr);
	EXPECT_TRUE(box.List(out));
	// Closing flushes the stream; read before that, the file could lack lines.
	fclose(out);
	// A message without a Date header shows "-", not the seconds in its file name. The name is
	// padded by what is drawn, not by bytes: "Zoé" is four bytes but three columns, so 19 spaces
	// follow to fill 20 columns and the gap of two.
	EXPECT_EQ(testenv::ReadFile(listing),
		"   1  2026-12-21 10:00  a@example.org         first\n"
		"   2  -                 Zo\xc3\xa9                   second\n"
		"   3  -                 Third                 third\n");
	std::vector<char> bytes;
	// Numbers start at 1 and follow the listing. The bytes come as stored, with the name still
	// encoded, whereas the listing decodes it.
	ASSERT_TRUE(box.Take(2, &bytes));
	EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
		"From: =?UTF-8?Q?Zo=C3=A9?= <z@example.org>\nSubject: second\n\n<p>2</p>\n");
	EXPECT_FALSE(box.Take(4, &bytes));
	EXPECT_FALSE(box.Take(0, &bytes));
}

TEST(Mailbox, ListLinesAreOneLineEachWhateverTheHeaderSays)
{
	setenv("TZ", "UTC", 1);
	tzset();
	const struct {
		const char* name;
		std::string header;
		// The name has 20 columns and a gap of two. Cut, 26 letters become 19 and an ellipsis;
		// Chinese keeps nine characters (18 columns) and the ellipsis, as a tenth would leave it
		// no room. Escapes count as printed: "Eve\x1b[2J\x07" takes 14 columns.
		std::string line;
	} cases[] = {
		{"a display name, a date in another zone",
			"From: \"Dupont, Jo\xc3\xabl\" <j@example.org>\nDate: Mon, 21 Dec 2026 09:30:00 "
			"+0100\nSubject: =?UTF-8?B?w6l0w6k=?= report\n",
			"   7  2026-12-21 08:30  Dupont, Jo\xc3\xabl          \xc3\xa9t\xc3\xa9 report\n"},
		{"no Date, no Subject, no From", "X-Other: 1\n",
			"   7  -                                       (no subject)\n"},
		{"a long name is cut to its column",
			"From: Abcdefghijklmnopqrstuvwxyz <a@example.org>\nSubject: s\n",
			"   7  -                 Abcdefghijklmnopqrs\xe2\x80\xa6  s\n"},
		// Chinese takes two columns a character, as the terminal draws it.
		{"a wide name is cut by its columns",
			"From: =?UTF-8?B?5byg5LiJ5p2O5Zub546L5LqU6LW15YWt6ZmI5LiD5YiY5YWr?= <z@example.org>\n"
			"Subject: s\n",
			"   7  -                 \xe5\xbc\xa0\xe4\xb8\x89\xe6\x9d\x8e\xe5\x9b\x9b\xe7\x8e"
			"\x8b\xe4\xba\x94\xe8\xb5\xb5\xe5\x85\xad\xe9\x99\x88\xe2\x80\xa6   s\n"},
		{"control characters are escaped",
			"From: =?UTF-8?Q?Eve=1B=5B2J=07?= <e@example.org>\n"
			"Subject: =?UTF-8?Q?a=0D=0A___8__forged=C2=9B?=\n",
			"   7  -                 Eve\\x1b[2J\\x07        a\\x0d\\x0a   8  forged\\u009b\n"},
		{"an unreadable date", "Date: yesterday-ish\nSubject: s\n",
			"   7  -                                       s\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(mailbox::list_line(7, c.header.data(), c.header.size()), c.line);
	}
}

// An mbox file is read a block at a time: it may be bigger than the most a
// message may be, and only a message past that bound is refused.
TEST(Mailbox, AnMboxFileMayBeBiggerThanAnyMessageShown)
{
	std::string path = testenv::Path("big.mbox");
	std::string mbox = "From a@x\nSubject: small\n\n>From here\n\n"
					   "From b@x\nSubject: big\n\n"
		+ std::string(4000, 'x') + "\n\nFrom c@x\nSubject: last\n\nbody\n";
	testenv::WriteFile(path, mbox);
	mailbox::Mailbox box;
	// The bound of 1024 bytes is for one message; the 4000 bytes of body in the second exceed it
	// alone, and so does the file.
	ASSERT_TRUE(box.Open("test", path, 1024));
	EXPECT_EQ(box.GetKind(), mailbox::Mailbox::kMbox);
	// The message that is too big still counts, so the last one keeps number 3.
	ASSERT_EQ(box.Count(), 3u);
	std::vector<char> bytes;
	EXPECT_FALSE(box.Take(2, &bytes));
	// A refused message must not spoil the mailbox: an earlier one can still be taken. The same
	// buffer serves again for the third, so Take must replace what it held.
	ASSERT_TRUE(box.Take(1, &bytes));
	EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Subject: small\n\nFrom here\n");
	ASSERT_TRUE(box.Take(3, &bytes));
	EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Subject: last\n\nbody\n");

	std::string listing = testenv::Path("listing");
	FILE* out = fopen(listing.c_str(), "w");
	ASSERT_NE(out, nullptr);
	EXPECT_TRUE(box.List(out));
	fclose(out);
	std::string text = testenv::ReadFile(listing);
	// The message that Take refuses is still listed with its subject.
	EXPECT_NE(text.find("  big\n"), std::string::npos) << text;
	EXPECT_NE(text.find("  last\n"), std::string::npos) << text;
}
