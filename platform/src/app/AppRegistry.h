// Kit-private: the registry of running applications (docs/app-kit.md). Each
// application that has a signature keeps two entries in the user's runtime
// folder: "<team>.sock", the Unix-domain socket it listens on, and
// "<team>.app", its registration (a flattened message), renamed into place
// once the socket listens, so that a reader never sees half of one.
#ifndef _KIT_APP_REGISTRY_H
#define _KIT_APP_REGISTRY_H

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace kit {

struct AppRecord {
	team_id team = -1;
	thread_id thread = -1;
	uint32 flags = 0;
	std::string signature;
	std::string path; // the executable
	dev_t device = 0; // and its node, which references are matched against
	ino_t node = 0;
	uint64 start = 0; // the process's start time, so a reused id is not taken for it
};

// Whether the text is an application signature ("application/…", no blanks
// or special characters, shorter than B_MIME_TYPE_LENGTH).
bool valid_signature(const char* signature);

// The user's runtime folder of the kit, created when missing: mode 0700,
// owned by the user, a real folder (never a link); B_NOT_ALLOWED otherwise.
// "$XDG_RUNTIME_DIR/kit", or without XDG_RUNTIME_DIR "kit-runtime" in the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
status_t runtime_folder(std::string* out);
// The socket of a team (B_NAME_TOO_LONG when it would not fit a socket address).
status_t app_socket_path(team_id team, std::string* out);

// The process start time of a team, 0 when it is gone (or a zombie).
uint64 team_start(team_id team);

// Writes this process's registration; its socket must already listen.
status_t register_app(const AppRecord& record);
void unregister_app(team_id team);

// Set by the roster in the environment of a program it launches: the
// launcher waits for it to register, so a launched program that cannot
// register ends instead of running unreachable.
#define KIT_LAUNCHED_ENV "KIT_LAUNCHED_BY_ROSTER"

// The live registrations, oldest first; stale ones are removed on the way.
status_t list_apps(std::vector<AppRecord>* out);
// The live registration of one team: B_BAD_TEAM_ID when there is none.
status_t find_app(team_id team, AppRecord* out);

} // namespace kit

#endif
