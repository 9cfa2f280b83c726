// The string table: one text resource, rewritten in place into records of a
// 16-bit length, the rest of the header, the text and a NUL.
#include "lang/rstr.h"
#include "lang/rstr_private.h"

#include <stdlib.h>
#include <string.h>

#include <File.h>
#include <Resources.h>

static const type_code kTextType = 'TEXT';
static const char kFallback[] = "Language Error.";
// A record: two length bytes, the last three number characters, '|', the
// text and its NUL.
static const size_t kHeaderSize = 6;
static const size_t kMaxTextLength = 0xFFFF;

static char* sTableStart = NULL;
// One past the last byte that belongs to a well-formed record.
static char* sTableEnd = NULL;

static void close_record(char* record, size_t textLength)
{
	uint16 length = (uint16)textLength;
	memcpy(record, &length, sizeof(length));
	record[kHeaderSize + textLength] = '\0';
}

// size bytes of text and one spare byte, which closes the last record.
static void parse(char* start, size_t size)
{
	char* end = start + size;
	char* open = start;
	char* scan = start;
	bool closedAny = false;

	while (scan < end) {
		bool candidate = *scan == '\n' || !closedAny;
		// A header that begins inside the open record's own header closes
		// nothing; it is text of a malformed record.
		if (candidate && end - scan > 6 && scan[1] == '-' && scan[6] == '|'
			&& scan >= open + kHeaderSize) {
			size_t textLength = scan - open - kHeaderSize;
			if (textLength > kMaxTextLength) {
				// Not representable: the table ends before this record.
				sTableEnd = open;
				return;
			}
			close_record(open, textLength);
			closedAny = true;
			open = scan + 1;
			scan += 2;
		} else
			scan++;
	}

	// The last record runs to the end of the data and is closed in the
	// spare byte.
	if (end - open < (ptrdiff_t)kHeaderSize
		|| (size_t)(end - open) - kHeaderSize > kMaxTextLength) {
		sTableEnd = open;
		return;
	}
	close_record(open, end - open - kHeaderSize);
	sTableEnd = end + 1;
}

bool rstr_load(const char* path, int id)
{
	BFile file;
	if (file.SetTo(path, B_READ_ONLY | B_REGULAR_FILE_ONLY) != B_OK)
		return false;
	BResources resources;
	if (resources.SetTo(&file, false) != B_OK)
		return false;
	const char* name;
	size_t size;
	if (!resources.GetResourceInfo(kTextType, (int32)id, &name, &size))
		return false;

	rstr_free();

	char* buffer = (char*)malloc(size + 1);
	if (buffer == NULL)
		return false;
	if (resources.ReadResource(kTextType, id, buffer, 0, size) != B_OK) {
		// No half-read table is ever left to walk.
		free(buffer);
		return false;
	}
	string_table_adopt(buffer, size);
	return true;
}

void string_table_adopt(char* buffer, size_t size)
{
	rstr_free();
	sTableStart = buffer;
	parse(buffer, size);
}

const char* rstr(uint32 position)
{
	if (sTableStart == NULL)
		return kFallback;

	uint32 counter = 0;
	for (char* record = sTableStart; record < sTableEnd; counter++) {
		uint16 length;
		memcpy(&length, record, sizeof(length));
		if (counter == position)
			return record + kHeaderSize;
		record += length + kHeaderSize + 1;
	}
	return kFallback;
}

void rstr_free()
{
	free(sTableStart);
	sTableStart = NULL;
	sTableEnd = NULL;
}
