// The application the roster and launch tests start: it registers under
// the signature its executable carries, writes down the arguments it was
// started with and every message it receives, answers 'ECHO', sleeps on
// 'SLOW', and quits on request. With "--exit" it ends at once, unregistered.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <Application.h>
#include <Message.h>
#include <Node.h>
#include <OS.h>
#include <Roster.h>
#include <TypeConstants.h>

namespace {

std::string sLog; // the folder given by KIT_TEST_APP_LOG; none: nothing is written

std::string LogPath(const char* suffix)
{
	return sLog + "/" + std::to_string(getpid()) + suffix;
}

// Written whole under a temporary name, then renamed, so that a reader
// never sees part of it.
void WriteWhole(const std::string& path, const std::string& bytes)
{
	if (sLog.empty())
		return;
	std::string fresh = path + ".new";
	FILE* file = fopen(fresh.c_str(), "wb");
	if (file == NULL)
		return;
	fwrite(bytes.data(), 1, bytes.size(), file);
	if (fclose(file) == 0)
		rename(fresh.c_str(), path.c_str());
}

void Append(const std::string& line)
{
	if (sLog.empty())
		return;
	FILE* file = fopen(LogPath(".log").c_str(), "ab");
	if (file == NULL)
		return;
	fwrite(line.data(), 1, line.size(), file);
	fclose(file);
}

class TestApp : public BApplication {
public:
	TestApp(const char* signature) : BApplication(signature) {}

	void MessageReceived(BMessage* message) override
	{
		char code[5];
		for (int i = 0; i < 4; i++)
			code[i] = (char)(message->what >> (24 - 8 * i));
		code[4] = '\0';
		const char* text = "";
		message->FindString("text", &text);
		Append(std::string(code) + " remote=" + (message->IsSourceRemote() ? "1" : "0")
			+ " text=" + text + "\n");
		if (message->what == 'SLOW') {
			int64 pause = 0;
			message->FindInt64("usec", &pause);
			snooze(pause);
		} else if (message->what == 'ECHO') {
			BMessage reply(*message);
			reply.what = 'ECHD';
			reply.AddBool("echoed", true);
			message->SendReply(&reply);
		}
	}
};

} // namespace

int main(int argc, char** argv)
{
	if (argc > 1 && strcmp(argv[1], "--exit") == 0)
		return 0;
	const char* log = getenv("KIT_TEST_APP_LOG");
	sLog = log != NULL ? log : "";

	std::string args;
	for (int i = 1; i < argc; i++)
		args.append(argv[i], strlen(argv[i]) + 1);
	WriteWhole(LogPath(".argv"), args);

	char signature[B_MIME_TYPE_LENGTH] = "application/x-vnd.kit-test-app";
	char exe[4096];
	ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	exe[length > 0 ? length : 0] = '\0';
	BNode self(exe);
	char carried[B_MIME_TYPE_LENGTH];
	memset(carried, 0, sizeof(carried));
	if (self.ReadAttr(B_APP_SIGNATURE_ATTRIBUTE, B_MIME_STRING_TYPE, 0, carried,
			sizeof(carried) - 1)
		> 0)
		memcpy(signature, carried, sizeof(signature));

	TestApp app(signature);
	if (app.InitCheck() != B_OK)
		return 1;
	app.Run();
	return 0;
}
