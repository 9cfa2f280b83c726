// The image run by itself shows its note and quits; loaded as an add-on it
// shows nothing.
#include <string>

#include <gtest/gtest.h>

#include <Application.h>

#include "host/image_loader.h"
#include "tests/support/test_env.h"

namespace {

const char* kNoteText = "This is an Orvet AddOn.  For HTML functionality, please put this file "
						"into the orvet folder in the add-ons directory.";

} // namespace

TEST(Standalone, ShowsTheNoteAndQuitsWithZeroWhateverTheArguments)
{
	struct {
		const char* arguments;
		const char* input;
	} cases[] = {
		{"", ""}, // end of input presses the button
		{"", "\n"},
		{"--help some/file.eml", "1\n"},
	};
	for (const auto& c : cases) {
		std::string output;
		// The quotes keep the program's path one shell word, while the arguments stay unquoted so
		// that the shell splits them.
		int status = testenv::RunCommand("'" + testenv::BuildPath("HTMLView") + "' " + c.arguments,
			c.input, &output);
		EXPECT_EQ(status, 0) << output;
		EXPECT_NE(output.find("Note"), std::string::npos) << output;
		// The note has to appear in one piece, so a line break inside the text would fail here.
		EXPECT_NE(output.find(kNoteText), std::string::npos) << output;
		EXPECT_NE(output.find("OK"), std::string::npos) << output;
	}
}

TEST(Standalone, LoadingTheImageRunsNoNote)
{
	testing::internal::CaptureStdout();
	imageloader::Image image;
	std::string error;
	bool opened = image.Open(testenv::BuildPath("HTMLView"), &error);
	// Ends the capture before the ASSERT below, which may leave the test early and would otherwise
	// keep stdout redirected.
	std::string printed = testing::internal::GetCapturedStdout();
	ASSERT_TRUE(opened) << error;
	EXPECT_EQ(printed, "");
	// Loading must not create an application object either, as that belongs to the program run by
	// itself.
	EXPECT_EQ(be_app, nullptr);
}
