// The entry points that the host finds by name in the image.
#ifndef ORVET_ADDON_H
#define ORVET_ADDON_H

#include <Rect.h>
#include <SupportDefs.h>

class OrvetAddOnView;

extern "C" {
bool addon_CanConfigure();
// Positions 1 to 4, 10 and 11 are the host's and are not read.
OrvetAddOnView* addon_CreateBView(void* host1, void* host2, void* host3, void* host4, BRect frame,
	const char* hostPath, void* data, int32 length, const char* fileName, void* host10,
	void* host11, const char* text);
// Positions 1, 3 and 4 are the host's and are not read.
bool addon_CanCreateBView(void* host1, const char* mimeType, void* host3, void* host4,
	int32* value);
char* addon_MenuName();
const char* addon_IDInfo();
const char* addon_IDNotice();
const char* addon_IDAuthor();
const char* addon_IDName();
int32 addon_IDVersion();
void addon_SetLanguage(void* host, const char* name);
void addon_DeInitialize();
int addon_Initialize();

int32 cistrncmp(const char* a, const char* b, int32 n);
}

#endif
