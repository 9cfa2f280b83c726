// Launching applications by type or by file, and messaging running ones.
#include "utils/launch.h"
#include "utils/copy_bounded.h"
#include "utils/settings.h"

#include <stdlib.h>
#include <string.h>

#include <Entry.h>
#include <Message.h>
#include <Messenger.h>
#include <Roster.h>

// How long a message to a running application may take to be delivered.
static const bigtime_t kSendTimeout = 10;

char** utils_argv_alloc_and_copy(int count, const char* arg1, const char* arg2, const char* arg3,
	const char* arg4)
{
	const char* args[4] = {arg1, arg2, arg3, arg4};
	if (count < 0)
		return NULL;
	// A cut argument would start the program on something else than asked.
	for (const char* arg : args) {
		if (arg != NULL && strnlen(arg, UTILS_ARGV_BLOCK_SIZE) >= UTILS_ARGV_BLOCK_SIZE)
			return NULL;
	}
	char** argv = (char**)calloc((size_t)count + 10, sizeof(char*));
	if (argv == NULL)
		return NULL;
	// Every block first, then the copies; a block that cannot be had drops
	// its string only.
	for (int i = 0; i < 4; i++) {
		if (args[i] != NULL)
			argv[i] = (char*)calloc(UTILS_ARGV_BLOCK_SIZE, 1);
	}
	for (int i = 0; i < 4; i++) {
		if (args[i] != NULL && argv[i] != NULL)
			copy_bounded(argv[i], args[i], UTILS_ARGV_BLOCK_SIZE);
	}
	return argv;
}

void utils_argv_free(int count, char** argv)
{
	if (argv == NULL)
		return;
	for (int i = 0; i <= count; i++)
		free(argv[i]);
	free(argv);
}

status_t utils_Launch_MimeType_Argv(const char* mimeType, int count, const char* arg1,
	const char* arg2, const char* arg3, const char* arg4)
{
	char** argv = utils_argv_alloc_and_copy(count, arg1, arg2, arg3, arg4);
	if (argv == NULL)
		return -1;
	BRoster roster;
	status_t status = roster.Launch(mimeType, count, argv, NULL);
	utils_argv_free(count, argv);
	return status;
}

status_t utils_Launch_Ref_Argv(entry_ref* ref, int count, const char* arg1, const char* arg2,
	const char* arg3, const char* arg4)
{
	char** argv = utils_argv_alloc_and_copy(count, arg1, arg2, arg3, arg4);
	if (argv == NULL)
		return -1;
	BRoster roster;
	status_t status = roster.Launch(ref, count, argv, NULL);
	utils_argv_free(count, argv);
	return status;
}

team_id utils_ThreadID_From_MimeType(const char* mimeType)
{
	BRoster roster;
	entry_ref ref;
	if (roster.FindApp(mimeType, &ref) != B_OK)
		return -1;
	// A link to an application names the application file itself.
	utils_resolve_symlink(&ref);
	if (!roster.IsRunning(&ref))
		return -1;
	app_info info;
	if (roster.GetAppInfo(&ref, &info) != B_OK)
		return -1;
	return info.team;
}

void utils_LaunchOrSendBMessage(const char* signature, BMessage* message)
{
	if (utils_ThreadID_From_MimeType(signature) == -1) {
		BRoster roster;
		roster.Launch(signature, (BMessage*)NULL, NULL);
		return;
	}
	BMessenger messenger(signature, -1, NULL);
	messenger.SendMessage(message, (BHandler*)NULL, kSendTimeout);
}
