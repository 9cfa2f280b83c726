// Information on running applications, and launching them. On Linux the
// running applications are the registrations in the user's runtime folder
// and installed ones are executables in the application folders that carry
// their signature in the attribute "BEOS:APP_SIG" (docs/app-kit.md).
#ifndef _ROSTER_H
#define _ROSTER_H

#include <Entry.h>
#include <Mime.h>

class BMessage;

// Application flags (app_info::flags).
enum {
	B_SINGLE_LAUNCH = 0x0,
	B_MULTIPLE_LAUNCH = 0x1,
	B_EXCLUSIVE_LAUNCH = 0x2,
	B_LAUNCH_MASK = 0x3,
	B_BACKGROUND_APP = 0x4,
	B_ARGV_ONLY = 0x8,
};

// The attribute of an executable that holds its signature.
#define B_APP_SIGNATURE_ATTRIBUTE "BEOS:APP_SIG"

struct app_info {
	app_info();
	~app_info();

	thread_id thread;
	team_id team;
	port_id port;
	uint32 flags;
	entry_ref ref; // the application's executable file
	char signature[B_MIME_TYPE_LENGTH];
};

class BRoster {
public:
	BRoster();
	~BRoster();

	// Whether an application with the signature, or from the file, runs.
	bool IsRunning(const char* signature) const;
	bool IsRunning(entry_ref* ref) const;
	// Its team, or B_BAD_TEAM_ID (B_BAD_VALUE for a null argument).
	team_id TeamFor(const char* signature) const;
	team_id TeamFor(entry_ref* ref) const;

	// The oldest running application with the signature or from the file:
	// B_BAD_VALUE for a null argument, B_ERROR when none runs.
	status_t GetAppInfo(const char* signature, app_info* info) const;
	status_t GetAppInfo(entry_ref* ref, app_info* info) const;
	status_t GetRunningAppInfo(team_id team, app_info* info) const;

	// The executable that serves a signature or a file type: for a type with
	// a preferred application in the file-type database, that application;
	// otherwise the type is taken as a signature. A running application's
	// file is found first, then the application folders are searched.
	// B_LAUNCH_FAILED_APP_NOT_FOUND when nothing serves a signature,
	// B_LAUNCH_FAILED_NO_PREFERRED_APP for a file type that has none.
	status_t FindApp(const char* mimeType, entry_ref* app) const;

	// Starts the application (posix_spawn: no shell sees the arguments) with
	// argv[0] its path and then exactly the argc arguments (up to the first
	// null one), in this program's environment. B_OK once the process exists,
	// with its team. A file that is not a regular executable gives
	// B_LAUNCH_FAILED_EXECUTABLE, a broken link B_LAUNCH_FAILED_NO_RESOLVE_LINK.
	// With a message, it is delivered once the application has registered
	// (its status returned then). Started programs are reaped by the kit.
	status_t Launch(const char* mimeType, BMessage* initialMessage = NULL,
		team_id* appTeam = NULL) const;
	status_t Launch(const char* mimeType, int argc, const char* const* args,
		team_id* appTeam = NULL) const;
	status_t Launch(const entry_ref* ref, const BMessage* initialMessage = NULL,
		team_id* appTeam = NULL) const;
	status_t Launch(const entry_ref* ref, int argc, const char* const* args,
		team_id* appTeam = NULL) const;

private:
	status_t _Spawn(const entry_ref* ref, int argc, const char* const* args, team_id* team) const;
	status_t _Deliver(team_id team, const BMessage* message) const;
};

extern const BRoster* be_roster;

#endif
