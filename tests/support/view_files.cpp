/*
 * Makes the HTML view's state file by archiving a new replicant into a shelf that is backed by
 * that file, then saving the shelf.
 */
#include "tests/support/view_files.h"

#include <File.h>
#include <Message.h>
#include <Shelf.h>
#include <kit/BrowserReplicant.h>

#include "tests/support/test_env.h"

namespace testenv {

std::string StateFile()
{
	return UserSettings() + "/Tarnwick/OrvetHTMLAddonData";
}

bool SaveStateWithReplicant()
{
	MakeDirs(UserSettings() + "/Tarnwick");
	BFile file(StateFile().c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
	BView container(BRect(0, 0, 380, 280), "container", B_FOLLOW_ALL, 0);
	BShelf shelf(&file, &container);
	BrowserReplicant replicant(BRect(0, 0, 300, 200));
	BMessage archive;
	if (replicant.Archive(&archive) != B_OK || shelf.AddReplicant(&archive, BPoint(0, 0)) != B_OK)
		return false;
	// Rewinds so the saved state starts at offset 0, wherever the steps above left the position.
	file.Seek(0, SEEK_SET);
	bool saved = shelf.Save() == B_OK;
	shelf.SetDirty(false);
	return saved;
}

} // namespace testenv
