/*
 * Installs copies of the test application and reads back what the running ones wrote. They inherit
 * the log folder through the environment, so UseAppLog must run before they start. Their files are
 * named by process id, which the readers take from the team id.
 */
#include "tests/support/roster_apps.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Node.h>
#include <OS.h>
#include <Roster.h>
#include <TypeConstants.h>

#include "tests/support/test_env.h"

namespace testenv {

namespace {
	std::string LogFolder()
	{
		return Path("app-log");
	}
} // namespace

void UseAppLog()
{
	MakeDirs(LogFolder());
	setenv("KIT_TEST_APP_LOG", LogFolder().c_str(), 1);
}

std::string InstallApp(const std::string& name, const std::string& signature)
{
	// Renamed into place: a copy from an earlier test may still be running.
	std::string path = Path("apps/" + name);
	std::string fresh = path + ".new";
	WriteFile(fresh, ReadFile(BuildPath("tests/roster_app")));
	chmod(fresh.c_str(), 0755);
	// Signed before the rename, so the final path never shows an unsigned copy.
	if (!signature.empty()) {
		BNode node(fresh.c_str());
		node.WriteAttr(B_APP_SIGNATURE_ATTRIBUTE, B_MIME_STRING_TYPE, 0, signature.c_str(),
			signature.size() + 1);
	}
	rename(fresh.c_str(), path.c_str());
	return path;
}

bool AppArguments(team_id team, std::vector<std::string>* arguments)
{
	std::string path = LogFolder() + "/" + std::to_string(team) + ".argv";
	if (!Exists(path))
		return false;
	std::string bytes = ReadFile(path);
	arguments->clear();
	size_t start = 0;
	while (start < bytes.size()) {
		// A NUL ends each argument, so empty ones survive: "a\0\0" gives "a" and "".
		size_t end = bytes.find('\0', start);
		arguments->push_back(bytes.substr(start, end - start));
		start = end + 1;
	}
	return true;
}

std::string AppMessages(team_id team)
{
	return ReadFile(LogFolder() + "/" + std::to_string(team) + ".log");
}

void EndApp(team_id team)
{
	// To kill, 0 or a negative id means a whole group of processes, the caller's own for 0.
	if (team <= 0)
		return;
	kill(team, SIGKILL);
	// SIGKILL leaves the application no chance to unregister itself, so the roster is polled until
	// it drops the team.
	WaitUntil([&] {
		app_info info;
		return be_roster->GetRunningAppInfo(team, &info) != B_OK;
	});
}

} // namespace testenv
