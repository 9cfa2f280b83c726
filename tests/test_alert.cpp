// Alerts on the terminal: each case runs Go() in a child process whose
// standard input is the answer and whose standard output is kept.
#include <gtest/gtest.h>

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/test_env.h"

namespace {

// The printed marker puts the moment of deletion into the kept output, so a test can tell whether
// the alert was gone before Go() came back.
class NotedAlert : public BAlert {
public:
	NotedAlert()
		: BAlert("Question", "Go on with the move?", "OK", "Cancel", "Later", B_WIDTH_AS_USUAL,
			B_WARNING_ALERT)
	{
	}
	~NotedAlert() override
	{
		printf("<alert deleted>\n");
		// The child leaves through _exit, which doesn't flush stdio. Without this flush the text
		// would stay in the buffer and be missing from the output file.
		fflush(stdout);
	}
};

struct Outcome {
	int choice;
	std::string output;
};

// The standalone program's road: an application whose constructor shows a
// note and queues its own quit request before the loop runs.
class NoteApp : public BApplication {
public:
	NoteApp() : BApplication("application/x-vnd.test-note")
	{
		BAlert* note = new BAlert("Note", "A note.", "OK");
		// Go() is called inside the constructor, so the note has to work before Run() has started
		// any loop. The quit request queued next is what later ends that loop.
		fChoice = note->Go();
		PostMessage(B_QUIT_REQUESTED);
	}
	int32 fChoice = -1;
};

// The choice and the window count are read between Run() and the deletion, since both live in the
// application object. A note still open after its answer would show up in the printed count.
int RunNoteApp()
{
	NoteApp* app = new NoteApp;
	app->Run();
	int choice = (int)app->fChoice;
	int windows = app->CountWindows();
	delete app;
	printf("<run ended, %d windows>\n", windows);
	fflush(stdout);
	return choice;
}

// Runs body in a forked child with standard input and output on files, then gathers the result.
// The return value of body travels as the exit status, so it must fit in 0 to 255. A choice of 100
// can't be told from a failed redirection, and -1 means the child didn't exit normally, for
// example because a signal killed it.
Outcome RunInChild(const std::string& input, int (*body)())
{
	std::string inputPath = testenv::Path("alert-input");
	std::string outputPath = testenv::Path("alert-output");
	testenv::WriteFile(inputPath, input);
	// Text still buffered here would be copied into the child by fork and could turn up in the
	// captured output, ahead of the alert.
	fflush(stdout);
	pid_t child = fork();
	if (child == 0) {
		int in = open(inputPath.c_str(), O_RDONLY);
		int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0)
			_exit(100);
		// Unlike exit, _exit skips the atexit handlers and static destructors the child inherited
		// from the test program.
		_exit(body());
	}
	int status = 0;
	waitpid(child, &status, 0);
	Outcome outcome;
	outcome.choice = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	outcome.output = testenv::ReadFile(outputPath);
	return outcome;
}

int RunNotedAlert()
{
	BAlert* alert = new NotedAlert;
	int32 choice = alert->Go();
	printf("<returned>\n");
	fflush(stdout);
	return (int)choice;
}

Outcome RunAlert(const std::string& input)
{
	return RunInChild(input, RunNotedAlert);
}

size_t Count(const std::string& text, const std::string& part)
{
	size_t count = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		count++;
	return count;
}

} // namespace

TEST(Alert, KeepsWhatItWasGiven)
{
	BAlert* alert = new BAlert("Title", "Some text", "Yes", NULL, "Ignored");
	EXPECT_STREQ("Some text", alert->Text());
	EXPECT_EQ(1, alert->CountButtons()) << "buttons end at the first missing one";
	EXPECT_STREQ("Yes", alert->ButtonLabel(0));
	EXPECT_EQ(nullptr, alert->ButtonLabel(1));
	EXPECT_EQ(B_INFO_ALERT, alert->Type());
	EXPECT_STREQ("Title", alert->Title());
	// This alert is not put through Go(), which would have ended it, so the test has to dispose of
	// it here.
	alert->Quit();
}

TEST(Alert, GoPrintsTheAlertAndTakesTheAnswerFromALine)
{
	const std::string longLine(5000, 'x');
	struct Case {
		const char* label;
		std::string input;
		int choice;
		size_t asked; // times the buttons were shown
	};
	// Answers count from 1 and results from 0, so "2" gives 1. In the fifth-asking case "maybe",
	// "0", "4" and "cancel" are refused, the last because labels match by case, and "2" is then
	// taken.
	const Case cases[] = {
		{"number", "2\n", 1, 1},
		{"label", "Later\n", 2, 1},
		{"label with blanks around it", "  Cancel \r\n", 1, 1},
		{"empty line", "\n", 0, 1},
		{"end of input", "", 0, 1},
		{"last line without its end", "3", 2, 1},
		{"unknown answers ask again", "maybe\n0\n4\ncancel\n2\n", 1, 5},
		{"end of input after a wrong answer", "nope\n", 0, 2},
		{"a line too long is refused whole", longLine + "\n3\n", 2, 2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		Outcome outcome = RunAlert(c.input);
		EXPECT_EQ(c.choice, outcome.choice);
		EXPECT_EQ(0u, outcome.output.find("Question\nGo on with the move?\n"));
		EXPECT_EQ(c.asked, Count(outcome.output, "[1] OK  [2] Cancel  [3] Later\n"));
		// Each refused answer adds one "Please answer" and shows the buttons again, so there is
		// one complaint fewer than there are askings.
		EXPECT_EQ(c.asked - 1, Count(outcome.output, "Please answer"));
		EXPECT_NE(std::string::npos, outcome.output.find("<alert deleted>\n<returned>\n"))
			<< "the alert is gone when Go returns:\n"
			<< outcome.output;
	}
}

TEST(Alert, AnApplicationShowsItsNoteBeforeItsLoopAndQuitsAfterIt)
{
	// An explicit "1" and an input that ends at once must lead to the same choice and the same
	// output.
	for (const char* input : {"1\n", ""}) {
		Outcome outcome = RunInChild(input, RunNoteApp);
		EXPECT_EQ(0, outcome.choice);
		EXPECT_EQ("Note\nA note.\n[1] OK\n<run ended, 0 windows>\n", outcome.output);
	}
}
