// The main job end to end: the mail host loads the image, shows the bundled
// message in a window and writes the window as a PNG picture. It uses the
// fixed content files under /tmp (OrvetTempHTML), in a /tmp of its own.
#include <arpa/inet.h>
#include <png.h>
#include <string.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/sanitizers.h"
#include "tests/support/test_env.h"

namespace {

std::string run_host(const std::string& arguments, int* status)
{
	std::string output;
	*status = testenv::RunCommand(
		"'" + testenv::BuildPath("mailhost") + "' --verbose " + arguments + " 2>&1", "", &output);
	return output;
}

void install_language_file()
{
	testenv::MakeDirs(testenv::UserSettings() + "/Tarnwick");
	testenv::WriteFile(testenv::UserSettings() + "/Tarnwick/OrvetLanguage.data",
		testenv::ReadFile(testenv::BuildPath("OrvetLanguage.data")));
}

bool contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

} // namespace

TEST(MailHost, ShowsTheBundledMessageAndWritesThePicture)
{
	install_language_file();
	std::string png = testenv::Path("window.png");
	int status = -1;
	std::string output = run_host("--size 400x300 --resize 500x350 --png '" + png + "' '"
			+ testenv::SourcePath("examples/message.html") + "'",
		&status);
	ASSERT_EQ(status, 0) << output;

	for (const char* line : {"name: HTML View", "version: 4", "menu: \\x06\\x06\\x06HTML View",
			 "notice: HTML View shows", "languages: English (1001), Deutsch (1002)",
			 "accepts text/html: yes (value 16)", "creating OrvetHTMLAddonData in settings folder!",
			 "dropped a browser replicant", "replicant opened: file:///tmp/OrvetTempHTML (",
			 "content file removed: yes"})
		EXPECT_TRUE(contains(output, line)) << line << "\n" << output;
	EXPECT_TRUE(
		contains(output, "state file: " + testenv::UserSettings() + "/Tarnwick/OrvetHTMLAddonData"))
		<< output;

	// A PNG of the resized window's size.
	std::string bytes = testenv::ReadFile(png);
	ASSERT_GT(bytes.size(), 24u);
	EXPECT_EQ(bytes.substr(1, 3), "PNG");
	uint32_t width, height;
	memcpy(&width, bytes.data() + 16, 4);
	memcpy(&height, bytes.data() + 20, 4);
	EXPECT_EQ(ntohl(width), 500u);
	EXPECT_EQ(ntohl(height), 350u);

	// The second run restores the replicant that the first one saved.
	output = run_host("'" + testenv::SourcePath("examples/message.html") + "'", &status);
	ASSERT_EQ(status, 0) << output;
	EXPECT_FALSE(contains(output, "creating OrvetHTMLAddonData")) << output;
	EXPECT_FALSE(contains(output, "dropped a browser replicant")) << output;
	EXPECT_TRUE(contains(output, "replicant opened: file:///tmp/OrvetTempHTML (")) << output;
}

TEST(MailHost, SwitchesAndRemembersTheLanguage)
{
	install_language_file();
	int status = -1;
	std::string output = run_host("--language Deutsch --remember '"
			+ testenv::SourcePath("examples/message.html") + "'",
		&status);
	ASSERT_EQ(status, 0) << output;
	EXPECT_TRUE(contains(output, "notice in Deutsch: Die HTML-Ansicht")) << output;

	std::string value;
	testenv::RunCommand("getfattr --only-values -n user.CurrentLanguage '" + testenv::UserSettings()
			+ "/Tarnwick/OrvetLanguage.data' 2>/dev/null",
		"", &value);
	if (!value.empty()) {
		EXPECT_EQ(value, std::string("Deutsch\0", 8));
	}
}

TEST(MailHost, StartsInTheRecordedLanguageAndRefusesNamesItDoesNotList)
{
	install_language_file();
	std::string message = " '" + testenv::SourcePath("examples/message.html") + "'";
	int status = -1;
	std::string output = run_host("--language Deutsch --remember" + message, &status);
	ASSERT_EQ(status, 0) << output;
	output = run_host(message, &status);
	ASSERT_EQ(status, 0) << output;
	EXPECT_TRUE(contains(output, "notice: Die HTML-Ansicht")) << output;

	// The catalogue matches names with their letter case.
	for (const char* name : {"Klingon", "deutsch"}) {
		SCOPED_TRACE(name);
		output = run_host(std::string("--language ") + name + message, &status);
		EXPECT_EQ(status, 1);
		EXPECT_TRUE(contains(output,
			std::string("mailhost: no language ") + name + "; the languages are: English, Deutsch"))
			<< output;
		EXPECT_FALSE(contains(output, "notice in")) << output;
	}
}

TEST(MailHost, AChoiceThatCannotBeRecordedFailsAndKeepsTheOldOne)
{
	install_language_file();
	std::string file = testenv::UserSettings() + "/Tarnwick/OrvetLanguage.data";
	std::string message = " '" + testenv::SourcePath("examples/message.html") + "'";
	int status = -1;
	std::string output = run_host("--language Deutsch --remember" + message, &status);
	ASSERT_EQ(status, 0) << output;

	const struct {
		const char* what;
		std::string language;
		bool readOnly;
		const char* message;
	} cases[] = {
		// A name the list does not hold is refused before anything is recorded.
		{"a name past the attribute's limit", std::string(70000, 'n'), false,
			"mailhost: no language nnnn"},
		{"a read-only language file", "English", true,
			"mailhost: cannot record the language in OrvetLanguage.data: "},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		testenv::ReadOnly readOnly(c.readOnly ? file : std::string());
		if (c.readOnly && !readOnly.Held()) {
			ADD_FAILURE() << "cannot make the language file read-only here";
			continue;
		}
		output = run_host("--language " + c.language + " --remember" + message, &status);
		EXPECT_EQ(status, 1);
		EXPECT_TRUE(contains(output, c.message)) << output.substr(0, 2000);
		std::string value;
		testenv::RunCommand("getfattr --only-values -n user.CurrentLanguage '" + file
				+ "' 2>/dev/null",
			"", &value);
		EXPECT_EQ(value, std::string("Deutsch\0", 8));
	}
}

TEST(MailHost, RefusesWhatItCannotShow)
{
	int status = -1;
	std::string output = run_host(
		"--type text/plain '" + testenv::SourcePath("examples/message.html") + "'", &status);
	EXPECT_NE(status, 0);
	EXPECT_TRUE(contains(output, "accepts text/plain: no")) << output;
	EXPECT_TRUE(contains(output, "mailhost: the add-on does not show parts of the type text/plain"))
		<< output;

	output = run_host("'" + testenv::Path("missing.html") + "'", &status);
	EXPECT_NE(status, 0);
	EXPECT_TRUE(contains(output, "cannot read")) << output;

	output = run_host("--image /nonexistent/HTMLView '"
			+ testenv::SourcePath("examples/message.html") + "'",
		&status);
	EXPECT_NE(status, 0);
	EXPECT_TRUE(contains(output, "cannot load")) << output;
}

namespace {

struct HostRun {
	int status = -1;
	std::string output;
	std::string errors;
};

// Runs the host with shell words, standard output and standard error apart.
HostRun run_host_apart(const std::string& arguments)
{
	HostRun run;
	std::string errors = testenv::Path("host-errors");
	run.status = testenv::RunCommand("'" + testenv::BuildPath("mailhost") + "' --verbose "
			+ arguments + " 2>'" + errors + "'",
		"", &run.output);
	run.errors = testenv::ReadFile(errors);
	return run;
}

std::string message_path()
{
	return "'" + testenv::SourcePath("examples/message.html") + "'";
}

} // namespace

// Under an address-space limit the host either shows the message or says
// why it cannot, with exit status 1: never a signal, and never a content
// file left behind.
TEST(MailHost, TooLittleMemoryIsAFailureWithItsReason)
{
#ifdef TEST_ALLOCATOR_REPLACED
	GTEST_SKIP() << "the sanitizer's shadow memory does not fit under the cap";
#endif
	install_language_file();
	// How much a run needs above the floor depends on the cores (the
	// picture is compressed on each): it is shown, or refused with a reason.
	for (int kib : {52000, 100000, 140000, 400000}) {
		SCOPED_TRACE(kib);
		std::string errors = testenv::Path("limit-errors");
		std::string output;
		int status = testenv::RunCommand("ulimit -v " + std::to_string(kib) + "; '"
				+ testenv::BuildPath("mailhost") + "' --png '" + testenv::Path("limit.png") + "' '"
				+ testenv::SourcePath("examples/message.eml") + "' 2>'" + errors + "'",
			"", &output);
		std::string said = testenv::ReadFile(errors);
		if (kib < 128 * 1024) {
			EXPECT_EQ(status, 1) << said;
			EXPECT_TRUE(contains(said, "mailhost: ")) << said;
		} else {
			EXPECT_TRUE(status == 0 || (status == 1 && contains(said, "mailhost: "))) << said;
		}
	}
	std::string left;
	testenv::RunCommand("ls /tmp | grep -c 'OrvetTempHTML (' || true", "", &left);
	EXPECT_EQ(left, "0\n");
}

TEST(MailHost, AFailingRunDeletesItsViewAndLeavesNoContentFile)
{
	HostRun run = run_host_apart(
		"--png '" + testenv::Path("no/folder/window.png") + "' " + message_path());
	EXPECT_EQ(run.status, 1) << run.output;
	EXPECT_TRUE(contains(run.errors, "mailhost: cannot write")) << run.errors;
	const std::string opened = "replicant opened: file://";
	size_t at = run.output.find(opened);
	ASSERT_NE(at, std::string::npos) << run.output;
	size_t end = run.output.find(" (", run.output.find(')', at));
	std::string content = run.output.substr(at + opened.size(), end - at - opened.size());
	ASSERT_TRUE(contains(content, "/tmp/OrvetTempHTML (")) << content;
	EXPECT_FALSE(testenv::Exists(content)) << content;
}

TEST(MailHost, AnOutputThatCannotBeWrittenIsAFailure)
{
	for (const std::string& arguments : {std::string("--help"), message_path()}) {
		SCOPED_TRACE(arguments);
		HostRun run = run_host_apart(arguments + " >/dev/full");
		EXPECT_EQ(run.status, 1);
		EXPECT_TRUE(contains(run.errors, "mailhost: write error: No space left on device"))
			<< run.errors;
	}
}

// A run that goes well says nothing (the report is --verbose's); one that
// fails says why on standard error alone.
TEST(MailHost, IsQuietWhenAllIsWellAndSaysWhyWhenNot)
{
	install_language_file();
	std::string png = testenv::Path("quiet.png");
	std::string host = "'" + testenv::BuildPath("mailhost") + "' ";
	std::string page = message_path(),
				mail = "'" + testenv::SourcePath("examples/message.eml") + "'";
	// The image says once that it made its settings; that is its own line.
	std::string output;
	testenv::RunCommand(host + page + " >/dev/null 2>&1", "", &output);
	struct {
		std::string arguments;
		int status;
		const char* error;
	} cases[] = {
		{page, 0, ""},
		{"--png '" + png + "' " + mail, 0, ""},
		{"--full-page --png '" + png + "' --language Deutsch " + page, 0, ""},
		{"'" + testenv::Path("missing.eml") + "'", 1, "mailhost: "},
		{"--language Klingon " + page, 1, "mailhost: no language Klingon"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.arguments);
		std::string errors = testenv::Path("quiet-errors");
		int status = testenv::RunCommand(host + c.arguments + " 2>'" + errors + "'", "", &output);
		EXPECT_EQ(status, c.status);
		EXPECT_EQ(output, "");
		std::string said = testenv::ReadFile(errors);
		if (c.status == 0)
			EXPECT_EQ(said, "");
		else
			EXPECT_EQ(said.rfind(c.error, 0), 0u) << said;
	}
}

TEST(MailHost, ReadsOnlyRegularFilesAndStandardInputWithinTheBound)
{
	testenv::MakeDirs(testenv::Path("folder"));
	std::string fifo = testenv::Path("fifo");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	struct {
		std::string arguments;
		int status;
		std::string message;
	} cases[] = {
		// A FIFO nobody writes would hold a blocking open for ever.
		{"'" + fifo + "'", 1, "cannot read " + fifo + ": not a regular file"},
		{"/dev/zero", 1, "cannot read /dev/zero: not a regular file"},
		{"'" + testenv::Path("folder") + "'", 1, "Is a directory"},
		{"'" + testenv::Path("missing.html") + "'", 1, "No such file or directory"},
		{"- </dev/zero", 1, "cannot read standard input: more than 64 MiB, the most it reads"},
		{"- <" + message_path(), 0, ""},
		{"-- " + message_path(), 0, ""}, // "--" ends the options, as for a part named "-x"
		{"--image '" + fifo + "' " + message_path(), 1,
			"cannot load " + fifo + ": not a regular file"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.arguments);
		HostRun run = run_host_apart(c.arguments);
		EXPECT_EQ(run.status, c.status) << run.errors;
		EXPECT_TRUE(contains(run.errors, c.message)) << run.errors;
	}
}

TEST(MailHost, ConcurrentPicturesAreEachWholeAndAnEmptyNameIsRefused)
{
	install_language_file();
	testenv::MakeDirs(testenv::Path("pictures"));
	std::string png = testenv::Path("pictures/window.png");
	// A host that fails says why in the output, beside the others' "ok".
	std::string errors = testenv::Path("errors");
	testenv::MakeDirs(errors);
	std::string command = "for i in $(seq 30); do ('" + testenv::BuildPath("mailhost")
		+ "' --verbose --png '" + png + "' " + message_path() + " >/dev/null 2>'" + errors
		+ "/'$i && echo ok || cat '" + errors + "/'$i) & done; wait";
	std::string output;
	testenv::RunCommand(command, "", &output);
	EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 30) << output;
	std::string bytes = testenv::ReadFile(png);
	ASSERT_GT(bytes.size(), 8u);
	EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
	EXPECT_EQ(bytes.compare(bytes.size() - 8, 8, "IEND\xae\x42\x60\x82"), 0);
	std::string listing;
	testenv::RunCommand("ls -A '" + testenv::Path("pictures") + "'", "", &listing);
	EXPECT_EQ(listing, "window.png\n");

	HostRun run = run_host_apart("--png '' " + message_path());
	EXPECT_EQ(run.status, 2) << run.output;
}

// The window's title strip shows the part's file name fitted into it: in a
// narrow window a long name is shortened, and its ink stays inside.
TEST(MailHost, TitleStripShowsTheFittedFileName)
{
	install_language_file();
	std::string part = testenv::Path("a-part-with-a-rather-long-file-name-for-the-strip.html");
	testenv::WriteFile(part, testenv::ReadFile(testenv::SourcePath("examples/message.html")));
	std::string png = testenv::Path("narrow.png");
	int status = -1;
	std::string output = run_host(
		"--size 200x120 --resize 240x120 --png '" + png + "' '" + part + "'", &status);
	ASSERT_EQ(status, 0) << output;

	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
	image.format = PNG_FORMAT_RGBA;
	std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
	ASSERT_TRUE(png_image_finish_read(&image, NULL, pixels.data(), 0, NULL));
	ASSERT_EQ(image.width, 240u);

	// Dark text on the strip's grey, within its 6-pixel margins and 20 rows.
	int inked = 0, outside = 0;
	for (uint32_t y = 0; y < 20; y++) {
		for (uint32_t x = 0; x < image.width; x++) {
			const uint8_t* p = &pixels[(y * image.width + x) * 4];
			if (p[0] < 150) {
				inked++;
				if (x < 6 || x > image.width - 7)
					outside++;
			}
		}
	}
	EXPECT_GT(inked, 100);
	EXPECT_EQ(outside, 0);
	// Below the strip the add-on's view starts with its own grey.
	const uint8_t* below = &pixels[(22 * image.width + 3) * 4];
	EXPECT_EQ(below[0], 216);
}

namespace {

uint32_t png_height(const std::string& path)
{
	std::string bytes = testenv::ReadFile(path);
	uint32_t height = 0;
	if (bytes.size() > 24)
		memcpy(&height, bytes.data() + 20, 4);
	return ntohl(height);
}

} // namespace

TEST(MailHost, ShowsTheHTMLPartOfAMessageFile)
{
	install_language_file();
	std::string png = testenv::Path("message.png");
	HostRun run = run_host_apart(
		"--full-page --png '" + png + "' '" + testenv::SourcePath("examples/message.eml") + "'");
	ASSERT_EQ(run.status, 0) << run.output << run.errors;
	for (const char* line : {"accepts text/html: yes",
			 "message: from Le Panier du March\xc3\xa9 <lettre@panier.example>, subject Lettre "
			 "n\xc2\xb0 42 : les produits de d\xc3\xa9"
			 "cembre",
			 "full page: 720x", "content file removed: yes"})
		EXPECT_TRUE(contains(run.output, line)) << line << "\n" << run.output;
	// The plain alternative is never asked about: the HTML one comes first.
	EXPECT_FALSE(contains(run.output, "accepts text/plain")) << run.output;
	EXPECT_GT(png_height(png), 600u);

	const struct {
		const char* name;
		std::string message;
		int status;
		const char* error;
		const char* output;
	} cases[] = {
		{"plain text", "From: a@example.org\r\nSubject: plain\r\n\r\nOnly text.\r\n", 0, "",
			"accepts text/html: yes"},
		{"nothing to show",
			"From: a@example.org\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n--m--\r\n", 1,
			"message.eml: the message has nothing to show (no text, page or invitation)", ""},
		{"truncated",
			"From: a@example.org\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n"
			"--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>cut",
			0, "message.eml: the message is truncated", ""},
		// The sender chooses these bytes: on a terminal they must not move the
		// cursor, change the title or forge a line of the report.
		{"control characters in the headers",
			"From: =?UTF-8?Q?Eve=1B]0;title=07?= <e@example.org>\r\n"
			"Subject: =?UTF-8?Q?hi=1B[2J=0D=0Apng:_forged=7F?=\r\n"
			"Content-Type: text/html\r\n\r\n<p>x</p>\r\n",
			0, "", "subject hi\\x1b[2J\\x0d\\x0apng: forged\\x7f\n"},
		// C1 controls (U+009B is a CSI of its own) and the bidirectional
		// overrides that would turn the line's text around.
		{"C1 and bidirectional controls in the headers",
			"From: =?UTF-8?Q?Eve=E2=80=8F?= <e@example.org>\r\n"
			"Subject: =?UTF-8?Q?pay=C2=9B2J_=E2=80=AEfdp.exe=E2=81=A6?=\r\n"
			"Content-Type: text/html\r\n\r\n<p>x</p>\r\n",
			0, "", "from Eve\\u200f <e@example.org>, subject pay\\u009b2J \\u202efdp.exe\\u2066\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		testenv::WriteFile(testenv::Path("message.eml"), c.message);
		run = run_host_apart("'" + testenv::Path("message.eml") + "'");
		EXPECT_EQ(run.status, c.status) << run.output;
		EXPECT_TRUE(contains(run.errors, c.error)) << run.errors;
		EXPECT_TRUE(contains(run.output, c.output)) << run.output;
		EXPECT_FALSE(contains(run.output, "\x1b")) << run.output;
		EXPECT_FALSE(contains(run.output, "\xe2\x80\xae")) << run.output;
	}
}

// GMime and the dozen libraries behind it load for a message alone: a page
// starts without them, and a message finds the mail reader beside the host.
TEST(MailHost, LoadsTheMailReaderOnlyForAMessage)
{
	install_language_file();
	const struct {
		const char* name;
		std::string file;
		bool loads;
	} cases[] = {
		{"page", testenv::SourcePath("examples/message.html"), false},
		{"message", testenv::SourcePath("examples/message.eml"), true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::string output;
		int status = testenv::RunCommand("LD_DEBUG=files '" + testenv::BuildPath("mailhost")
				+ "' --png '" + testenv::Path("loads.png") + "' '" + c.file + "' 2>&1",
			"", &output);
		EXPECT_EQ(status, 0) << output;
		EXPECT_EQ(contains(output, "MailReading.so"), c.loads) << output;
		EXPECT_EQ(contains(output, "file=libgmime-3.0.so"), c.loads) << output;
	}
}

// "--png -" makes standard output the picture's: the report, and whatever the
// image prints, go to standard error, or the picture could not be read.
TEST(MailHost, APictureOnStandardOutputIsThePictureAlone)
{
	std::string png = testenv::Path("standard-output.png");
	HostRun run = run_host_apart("--png - " + message_path() + " >'" + png + "'");
	ASSERT_EQ(run.status, 0) << run.errors;
	std::string bytes = testenv::ReadFile(png);
	EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << bytes.substr(0, 40);
	EXPECT_EQ(png_height(png), 520u);
	for (const char* line : {"image: ", "png: -\n", "content file removed: yes\n"})
		EXPECT_TRUE(contains(run.errors, line)) << line << "\n" << run.errors;
}

// A message of many parts must not flood the report: the add-on is asked
// once, about the page made of them.
TEST(MailHost, AsksAboutAManyPartMessageOnce)
{
	std::string message = "From: a@example.org\r\nMIME-Version: 1.0\r\n"
						  "Content-Type: multipart/mixed; boundary=z\r\n\r\n";
	for (int i = 0; i < 1000; i++)
		message += "--z\r\nContent-Type: text/plain\r\n\r\nline\r\n";
	message += "--z\r\nContent-Type: text/html\r\n\r\n<p>last</p>\r\n--z--\r\n";
	testenv::WriteFile(testenv::Path("many.eml"), message);
	HostRun run = run_host_apart("'" + testenv::Path("many.eml") + "'");
	ASSERT_EQ(run.status, 0) << run.errors;
	auto count = [](const std::string& text, const std::string& line) {
		size_t found = 0;
		for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
			found++;
		return found;
	};
	EXPECT_EQ(count(run.output, "accepts "), 1u);
	EXPECT_EQ(count(run.output, "accepts text/html: yes"), 1u);
	EXPECT_TRUE(contains(run.errors, "showing the first 1000")) << run.errors;
}

// Started with standard error closed (as from a daemon), the host must not
// hand descriptor 2 to a file it opens: the line that says the picture shows
// only the page's top went into the state file, over the shelf's archive.
TEST(MailHost, AClosedStandardStreamNeverLandsInAFileItOpens)
{
	std::string page;
	for (int i = 0; i < 1500; i++)
		page += "<p>line</p>\n";
	testenv::WriteFile(testenv::Path("tall.html"), page);
	std::string host = "'" + testenv::BuildPath("mailhost") + "' --verbose --png '"
		+ testenv::Path("tall.png") + "' ";
	std::string output;
	ASSERT_EQ(testenv::RunCommand(host + message_path(), "", &output), 0) << output;
	std::string state = testenv::UserSettings() + "/Tarnwick/OrvetHTMLAddonData";
	std::string before = testenv::ReadFile(state);
	ASSERT_FALSE(before.empty());
	EXPECT_EQ(testenv::RunCommand(host + "--full-page '" + testenv::Path("tall.html") + "' 2>&-",
				  "", &output),
		0);
	EXPECT_EQ(testenv::ReadFile(state), before);
}

// A mailbox is listed a line a message, and any one of its messages shown;
// without --message the first, and the report says which of how many.
TEST(MailHost, ListsAndShowsTheMessagesOfAnMboxAndAMaildir)
{
	install_language_file();
	std::string mbox;
	for (int i = 1; i <= 29; i++) {
		mbox += "From sender@example.org Mon Dec 21 09:30:00 2026\n"
				"From: Sender "
			+ std::to_string(i)
			+ " <s@example.org>\n"
			  "Date: Mon, 21 Dec 2026 09:"
			+ std::to_string(10 + i)
			+ ":00 +0000\n"
			  "Subject: number "
			+ std::to_string(i)
			+ "\nContent-Type: text/html\n\n"
			  "<p>body</p>\n>From the mbox\n\n";
	}
	testenv::WriteFile(testenv::Path("box.mbox"), mbox);
	testenv::WriteFile(testenv::Path("empty.mbox"), "");
	std::string maildir = testenv::Path("Maildir");
	testenv::MakeDirs(maildir + "/cur");
	testenv::MakeDirs(maildir + "/new");
	testenv::WriteFile(maildir + "/new/1766397600.M1P1.host",
		"From: b@example.org\nSubject: later\nContent-Type: text/html\n\n<p>b</p>\n");
	testenv::WriteFile(maildir + "/cur/1766311200.M1P1.host:2,S",
		"From: a@example.org\nSubject: earlier\nContent-Type: text/html\n\n<p>a</p>\n");
	std::string box = " '" + testenv::Path("box.mbox") + "'";

	HostRun run = run_host_apart("--list" + box);
	ASSERT_EQ(run.status, 0) << run.errors;
	EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 29) << run.output;
	EXPECT_TRUE(contains(run.output, "   1  2026-12-21 ")) << run.output;
	EXPECT_TRUE(contains(run.output, "  29  2026-12-21 ")) << run.output;
	EXPECT_TRUE(contains(run.output, "Sender 29             number 29\n")) << run.output;
	EXPECT_FALSE(contains(run.output, "image:")) << run.output; // a listing loads no image

	const struct {
		std::string arguments;
		int status;
		const char* output;
		const char* error;
	} cases[] = {
		{box, 0, "message 1 of 29\n", ""},
		{"--message 29" + box, 0, "message 29 of 29\n", ""},
		{"--message 30" + box, 1, "", "box.mbox: no message 30; the mailbox holds 29 messages"},
		{"--message 0" + box, 2, "", "--message needs a message number from 1"},
		{"--message 2x" + box, 2, "", "--message needs a message number from 1"},
		{"--list --message 2" + box, 2, "", "--list or --message N, not both"},
		{"--list '" + testenv::Path("empty.mbox") + "'", 0, "", ""},
		{"--message 1 '" + testenv::Path("empty.mbox") + "'", 1, "",
			"no message 1; the mailbox holds none"},
		{"--list '" + maildir + "'", 0, "earlier\n", ""},
		{"--message 2 '" + maildir + "'", 0, "message 2 of 2\n", ""},
		{"--list " + message_path(), 1, "", "message.html: neither a mailbox nor a message"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.arguments);
		run = run_host_apart(c.arguments);
		EXPECT_EQ(run.status, c.status) << run.output << run.errors;
		EXPECT_TRUE(contains(run.output, c.output)) << run.output;
		EXPECT_TRUE(contains(run.errors, c.error)) << run.errors;
	}
	// The message shown is the one asked for.
	run = run_host_apart("--message 29" + box);
	EXPECT_TRUE(contains(run.output, "message: from Sender 29 <s@example.org>, subject number 29"))
		<< run.output;
	run = run_host_apart("--list '" + maildir + "'");
	EXPECT_LT(run.output.find("earlier"), run.output.find("later")) << run.output;
}

namespace {

// The content files left in this test's own /tmp.
int content_files_left()
{
	std::string listing;
	testenv::RunCommand("ls -A /tmp | grep -c '^OrvetTempHTML ('", "", &listing);
	return atoi(listing.c_str());
}

// A part too big for the room it gets.
std::string big_page()
{
	std::string path = testenv::Path("big.html");
	testenv::WriteFile(path, "<p>" + std::string(1 << 20, 'x') + "</p>");
	return "'" + path + "'";
}

// /tmp (the test's own tmpfs) with only so much room left while it lives.
class TmpRoom {
public:
	explicit TmpRoom(unsigned long long room)
	{
		struct statvfs st;
		if (statvfs("/tmp", &st) != 0)
			return;
		unsigned long long used = (unsigned long long)(st.f_blocks - st.f_bfree) * st.f_frsize;
		std::string options = "size=" + std::to_string(used + room);
		fHeld = mount(NULL, "/tmp", NULL, MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()) == 0;
	}
	~TmpRoom()
	{
		if (fHeld)
			mount(NULL, "/tmp", NULL, MS_REMOUNT | MS_NOSUID | MS_NODEV, "size=50%");
	}
	bool Held() const { return fHeld; }

private:
	bool fHeld = false;
};

} // namespace

// The file size limit is met while the content file is written: the signal
// ends the host as it would, and the kit removes the file first.
TEST(MailHost, AFileSizeLimitEndsTheHostAndLeavesNoContentFile)
{
	std::string output;
	int status = testenv::RunCommand("ulimit -f 20; exec '" + testenv::BuildPath("mailhost")
			+ "' --verbose " + big_page() + " 2>&1",
		"", &output);
	EXPECT_EQ(status, 128 + SIGXFSZ) << output;
	EXPECT_EQ(content_files_left(), 0);
}

// A full /tmp is a failure, said as such: the view says why it has no content
// file, and the host ends with 1.
TEST(MailHost, AContentFileThatCannotBeWrittenIsAFailure)
{
	std::string page = big_page();
	TmpRoom room(256 << 10);
	if (!room.Held())
		GTEST_SKIP() << "the test's /tmp cannot be made smaller here";
	HostRun run = run_host_apart(page);
	EXPECT_EQ(run.status, 1) << run.output;
	EXPECT_TRUE(
		contains(run.errors, "HTMLView: cannot write the content file /tmp/OrvetTempHTML ("))
		<< run.errors;
	EXPECT_TRUE(contains(run.errors, "device full")) << run.errors;
	EXPECT_TRUE(contains(run.errors, "mailhost: the part cannot be shown")) << run.errors;
	EXPECT_EQ(content_files_left(), 0);
}

// Many hosts at once take one another's freed names: each reports what its
// own view's removal did, never what another host has made since.
TEST(MailHost, ConcurrentHostsEachReportTheirOwnRemoval)
{
	install_language_file();
	std::string command = "for i in $(seq 50); do '" + testenv::BuildPath("mailhost")
		+ "' --verbose " + message_path() + " 2>&1 | grep 'content file removed' & done; wait";
	std::string output;
	testenv::RunCommand(command, "", &output);
	size_t yes = 0;
	for (size_t at = output.find("removed: yes"); at != std::string::npos;
		 at = output.find("removed: yes", at + 1))
		yes++;
	EXPECT_EQ(yes, 50u) << output;
	EXPECT_EQ(content_files_left(), 0);
}

namespace {

// A picture of one colour, as PNG bytes.
std::string solid_png(int width, int height, uint8_t red, uint8_t green, uint8_t blue)
{
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	image.width = width;
	image.height = height;
	image.format = PNG_FORMAT_RGB;
	std::vector<uint8_t> pixels;
	for (int i = 0; i < width * height; i++)
		pixels.insert(pixels.end(), {red, green, blue});
	png_alloc_size_t size = 0;
	png_image_write_to_memory(&image, NULL, &size, 0, pixels.data(), 0, NULL);
	std::string bytes(size, '\0');
	if (!png_image_write_to_memory(&image, &bytes[0], &size, 0, pixels.data(), 0, NULL))
		return "";
	bytes.resize(size);
	return bytes;
}

std::string base64_lines(const std::string& bytes)
{
	static const char kDigits[]
		= "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string text;
	for (size_t i = 0; i < bytes.size(); i += 3) {
		uint32_t value = (uint8_t)bytes[i] << 16;
		if (i + 1 < bytes.size())
			value |= (uint8_t)bytes[i + 1] << 8;
		if (i + 2 < bytes.size())
			value |= (uint8_t)bytes[i + 2];
		text += kDigits[value >> 18];
		text += kDigits[(value >> 12) & 63];
		text += i + 1 < bytes.size() ? kDigits[(value >> 6) & 63] : '=';
		text += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
		if (i % 57 == 54)
			text += "\r\n";
	}
	return text + "\r\n";
}

// How many pixels of the picture have exactly this colour.
size_t pixels_of_colour(const std::string& path, uint8_t red, uint8_t green, uint8_t blue)
{
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&image, path.c_str()))
		return 0;
	image.format = PNG_FORMAT_RGBA;
	std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
	if (!png_image_finish_read(&image, NULL, pixels.data(), 0, NULL))
		return 0;
	size_t count = 0;
	for (size_t i = 0; i + 3 < pixels.size(); i += 4)
		count += pixels[i] == red && pixels[i + 1] == green && pixels[i + 2] == blue;
	return count;
}

} // namespace

// The pictures that travel in a multipart/related are drawn in place, by
// cid: and by Content-Location; one the message does not hold stays a
// placeholder.
TEST(MailHost, DrawsThePicturesOfAMultipartRelated)
{
	install_language_file();
	std::string message = "From: a@example.org\r\nSubject: pictures\r\nMIME-Version: 1.0\r\n"
						  "Content-Type: multipart/related; boundary=r\r\n\r\n"
						  "--r\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
						  "<body style=\"margin:0\"><img src=\"cid:red%40example.org\">"
						  "<img src=\"pictures/green.png\"><img src=\"cid:elsewhere@x\" "
						  "width=20 height=20></body>\r\n"
						  "--r\r\nContent-Type: image/png\r\nContent-ID: <red@example.org>\r\n"
						  "Content-Transfer-Encoding: base64\r\n\r\n"
		+ base64_lines(solid_png(40, 30, 255, 0, 0))
		+ "--r\r\nContent-Type: image/png\r\nContent-Location: pictures/green.png\r\n"
		  "Content-Transfer-Encoding: base64\r\n\r\n"
		+ base64_lines(solid_png(30, 20, 0, 255, 0)) + "--r--\r\n";
	testenv::WriteFile(testenv::Path("related.eml"), message);
	std::string png = testenv::Path("related.png");
	HostRun run = run_host_apart("--png '" + png + "' '" + testenv::Path("related.eml") + "'");
	ASSERT_EQ(run.status, 0) << run.output << run.errors;
	EXPECT_EQ(pixels_of_colour(png, 255, 0, 0), 40u * 30u);
	EXPECT_EQ(pixels_of_colour(png, 0, 255, 0), 30u * 20u);
}
