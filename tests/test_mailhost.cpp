// The main job end to end: the mail host loads the image, shows the bundled
// message in a window and writes the window as a PNG picture. It uses the
// fixed content files under /tmp (OrvetTempHTML).
#include <arpa/inet.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "test_env.h"

namespace {

std::string run_host(const std::string& arguments, int* status)
{
	std::string output;
	*status = testenv::RunCommand("'" + testenv::BuildPath("mailhost") + "' " + arguments + " 2>&1",
		"", &output);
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

TEST(MailHost, RefusesWhatItCannotShow)
{
	int status = -1;
	std::string output = run_host(
		"--type text/plain '" + testenv::SourcePath("examples/message.html") + "'", &status);
	EXPECT_NE(status, 0);
	EXPECT_TRUE(contains(output, "accepts text/plain: no")) << output;

	output = run_host("'" + testenv::Path("missing.html") + "'", &status);
	EXPECT_NE(status, 0);
	EXPECT_TRUE(contains(output, "cannot read")) << output;

	output = run_host("--image /nonexistent/HTMLView '"
			+ testenv::SourcePath("examples/message.html") + "'",
		&status);
	EXPECT_NE(status, 0);
	EXPECT_TRUE(contains(output, "cannot load")) << output;
}
