// The language catalogue: the list of languages (resource 1000 of the
// language file), the user's choice (an attribute of that file), and which
// string table belongs to each language.
#include "lang/lang.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <File.h>
#include <Node.h>
#include <Path.h>
#include <Resources.h>

#include "lang/lang_private.h"
#include "lang/rstr.h"
#include "utils/copy_bounded.h"
#include "utils/file_names.h"
#include "utils/settings.h"

static const char* kChoiceAttribute = "CurrentLanguage";
static const type_code kTextType = 'TEXT';
static const int32 kListId = 1000;
static const uint32 kDefaultId = 1001;
static const char kDefaultName[] = "English";
// List lines are at most 511 bytes; longer ones are cut to that.
static const size_t kLineBufferSize = 512;
static const size_t kChoiceSize = 128;

static char* sListStart = NULL;
static char* sListEnd = NULL;

// The platform's strtol is 32 bits wide: a value out of its range gives
// its largest or smallest value, never the low bits of a wider one.
static int32 read_id(const char* text)
{
	long value = strtol(text, NULL, 10);
	if (value > INT32_MAX)
		return INT32_MAX;
	if (value < INT32_MIN)
		return INT32_MIN;
	return (int32)value;
}

static void find_language_file(BPath* path)
{
	utils_find_settings_file(path, kLanguageFileName);
}

void lang_init()
{
	BPath path;
	find_language_file(&path);

	BFile file;
	BResources resources;
	const char* name;
	size_t size;
	if (file.SetTo(path.Path(), B_READ_ONLY | B_REGULAR_FILE_ONLY) == B_OK
		&& resources.SetTo(&file, false) == B_OK
		&& resources.GetResourceInfo(kTextType, kListId, &name, &size)) {
		// One spare byte keeps an empty list a real, non-null list.
		char* list = (char*)malloc(size + 1);
		if (list != NULL && resources.ReadResource(kTextType, kListId, list, 0, size) != B_OK) {
			free(list);
			list = NULL;
		}
		language_list_adopt(list, size);
	}

	lang_load_by_name(kDefaultName);
}

void language_list_adopt(char* list, size_t size)
{
	free(sListStart);
	sListStart = list;
	sListEnd = list != NULL ? list + size : NULL;
}

uint16 lang_count()
{
	if (sListStart == NULL)
		return 0;
	uint16 count = 1;
	for (const char* p = sListStart; p < sListEnd; p++) {
		if (*p == '\n' && p + 1 < sListEnd && p[1] != '\n')
			count++;
	}
	return count;
}

void lang_info(uint16 position, char* name, uint32* id, char* extra)
{
	memcpy(name, kDefaultName, sizeof(kDefaultName));
	*id = kDefaultId;
	if (sListStart == NULL)
		return;

	const char* line = sListStart;
	for (uint32 number = 0;; number++) {
		const char* lineEnd = (const char*)memchr(line, '\n', sListEnd - line);
		if (lineEnd == NULL)
			lineEnd = sListEnd;

		if (number == position) {
			char copy[kLineBufferSize];
			copy_bounded(copy, line, lineEnd - line, sizeof(copy));
			char* colon = strchr(copy, ':');
			if (colon != NULL) {
				*id = (uint32)read_id(colon + 1);
				if (extra != NULL) {
					char* semicolon = strchr(colon + 1, ';');
					if (semicolon != NULL)
						copy_bounded(extra, semicolon + 1, strlen(semicolon + 1), kLineBufferSize);
				}
				*colon = '\0';
			}
			copy_bounded(name, copy, strlen(copy), kLineBufferSize);
			return;
		}

		if (lineEnd == sListEnd)
			return;
		line = lineEnd + 1;
	}
}

void lang_load_by_name(const char* name)
{
	if (name == NULL || name[0] == '\0')
		return;

	BPath path;
	find_language_file(&path);

	int id = 0;
	for (uint16 position = 0; position < lang_count(); position++) {
		char lineName[kLineBufferSize];
		uint32 lineId;
		lang_info(position, lineName, &lineId, NULL);
		if (strcmp(lineName, name) == 0) {
			id = (int)lineId;
			break;
		}
	}

	rstr_load(path.Path(), id);
}

void lang_get_current_language(char* name)
{
	BPath path;
	find_language_file(&path);
	name[0] = '\0';

	BNode node;
	if (node.SetTo(path.Path()) != B_OK)
		return;
	ssize_t read = node.ReadAttr(kChoiceAttribute, B_STRING_TYPE, 0, name, kChoiceSize);
	if (read <= 1) {
		name[0] = '\0';
		return;
	}
	// A value that filled the buffer is cut and terminated inside it.
	name[(size_t)read < kChoiceSize ? read : kChoiceSize - 1] = '\0';
}

status_t lang_set_current_language(const char* name)
{
	BPath path;
	find_language_file(&path);

	BNode node;
	status_t status = node.SetTo(path.Path());
	if (status != B_OK)
		return status;
	if (name[0] == '\0') {
		status = node.RemoveAttr(kChoiceAttribute);
		return status == B_ENTRY_NOT_FOUND ? B_OK : status;
	}
	// Written over the old choice in one step: a write that fails keeps it.
	size_t length = strlen(name) + 1;
	ssize_t written = node.WriteAttr(kChoiceAttribute, B_STRING_TYPE, 0, name, length);
	if (written < 0)
		return (status_t)written;
	return (size_t)written == length ? B_OK : B_IO_ERROR;
}

void lang_load_current()
{
	char name[256];
	lang_get_current_language(name);
	lang_load_by_name(name);
}

void lang_free()
{
	rstr_free();
	free(sListStart);
	sListStart = NULL;
	sListEnd = NULL;
}

const char* lang(uint32 position)
{
	return rstr(position);
}
