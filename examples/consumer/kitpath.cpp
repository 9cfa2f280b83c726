// A program of someone else's built against the installed kit: it prints
// the folder the kit keeps the user's settings in.
#include <stdio.h>

#include <FindDirectory.h>
#include <Path.h>

int main()
{
	BPath path;
	status_t status = find_directory(B_USER_SETTINGS_DIRECTORY, &path, false, NULL);
	if (status != B_OK) {
		fprintf(stderr, "kitpath: no user settings folder\n");
		return 1;
	}
	printf("%s\n", path.Path());
	return 0;
}
