// The file types "application/x-group" and "text/x-email", and the indices
// that the mail client's queries run on.
#include "utils/file_types.h"

#include <InterfaceDefs.h>
#include <Message.h>
#include <MimeType.h>
#include <TypeConstants.h>
#include <Volume.h>
#include <VolumeRoster.h>
#include <fs_index.h>

namespace {

// One attribute of a file type, as the system's MIME database keeps it. Apart from the type and
// name of the attribute itself, the fields only steer how a file browser shows its column; width
// is in pixels.
struct AttrRow {
	const char* publicName;
	const char* name;
	type_code type;
	bool viewable;
	bool editable;
	int32 width;
	int32 alignment;
	bool extra;
};

// Borrows its strings and rows from the static tables below, so nothing here is freed.
struct FileType {
	const char* type;
	const char* description;
	const AttrRow* rows;
	int32 rowCount;
};

const AttrRow kGroupRows[] = {
	{"Name", "GROUP:name", B_STRING_TYPE, true, false, 120, B_ALIGN_LEFT, false},
	{"Nickname", "GROUP:nickname", B_STRING_TYPE, true, true, 120, B_ALIGN_LEFT, false},
	{"Description", "GROUP:description", B_STRING_TYPE, true, true, 200, B_ALIGN_LEFT, false},
};

const AttrRow kMailRows[] = {
	{"Name", "MAIL:name", B_STRING_TYPE, true, false, 200, B_ALIGN_LEFT, false},
	{"Subject", "MAIL:subject", B_STRING_TYPE, true, false, 200, B_ALIGN_LEFT, false},
	{"To", "MAIL:to", B_STRING_TYPE, true, false, 200, B_ALIGN_LEFT, false},
	{"From", "MAIL:from", B_STRING_TYPE, true, false, 200, B_ALIGN_LEFT, false},
	{"Reply To", "MAIL:reply", B_STRING_TYPE, true, false, 200, B_ALIGN_LEFT, false},
	{"Status", "MAIL:status", B_STRING_TYPE, true, true, 50, B_ALIGN_RIGHT, false},
	{"Priority", "MAIL:priority", B_STRING_TYPE, true, true, 40, B_ALIGN_LEFT, false},
	{"When", "MAIL:when", B_TIME_TYPE, true, false, 150, B_ALIGN_LEFT, false},
};

// The row counts come from the arrays, 3 and 8 here, so a row added above is picked up without
// another edit.
const FileType kFileTypes[] = {
	{"application/x-group", "Group", kGroupRows, sizeof(kGroupRows) / sizeof(kGroupRows[0])},
	{"text/x-email", "E-mail", kMailRows, sizeof(kMailRows) / sizeof(kMailRows[0])},
};

struct Index {
	const char* attribute;
	type_code type;
};

// The types agree with the rows above wherever an attribute stands in both; MAIL:flags and the two
// META attributes have an index but no column.
const Index kIndices[] = {
	{"MAIL:name", B_STRING_TYPE},
	{"MAIL:status", B_STRING_TYPE},
	{"MAIL:priority", B_STRING_TYPE},
	{"MAIL:to", B_STRING_TYPE},
	{"MAIL:from", B_STRING_TYPE},
	{"MAIL:subject", B_STRING_TYPE},
	{"MAIL:reply", B_STRING_TYPE},
	{"MAIL:when", B_TIME_TYPE},
	{"MAIL:flags", B_INT32_TYPE},
	{"META:email", B_STRING_TYPE},
	{"META:group", B_STRING_TYPE},
	{"GROUP:name", B_STRING_TYPE},
	{"GROUP:nickname", B_STRING_TYPE},
};

} // namespace

void utils_build_mime_types()
{
	BMessage info;
	BMimeType mime;
	for (const FileType& fileType : kFileTypes) {
		mime.SetType(fileType.type);
		if (!mime.IsInstalled())
			mime.Install();
		// One public name is enough to count as a table: a type with a single column keeps just
		// that one, and its descriptions stay untouched too.
		if (mime.GetAttrInfo(&info) == B_OK && info.HasString("attr:public_name", 0))
			continue;
		mime.SetShortDescription(fileType.description);
		mime.SetLongDescription(fileType.description);
		for (int32 i = 0; i < fileType.rowCount; i++) {
			const AttrRow& row = fileType.rows[i];
			// Adding under a name already present appends to that field's array. The eight fields
			// are matched up by index, so every row must add to all of them.
			info.AddString("attr:public_name", row.publicName);
			info.AddString("attr:name", row.name);
			// type_code is unsigned; the cast keeps its bits.
			info.AddInt32("attr:type", (int32)row.type);
			info.AddBool("attr:viewable", row.viewable);
			info.AddBool("attr:editable", row.editable);
			info.AddInt32("attr:width", row.width);
			info.AddInt32("attr:alignment", row.alignment);
			info.AddBool("attr:extra", row.extra);
		}
		mime.SetAttrInfo(&info);
	}
}

void utils_build_fs_indices()
{
	BVolumeRoster roster;
	BVolume volume;
	roster.GetBootVolume(&volume);
	// An index that exists already makes the call fail without harm, and the result is ignored, so
	// this can run at every start. A new index covers only attributes written after it was made.
	for (const Index& index : kIndices)
		fs_create_index(volume.Device(), index.attribute, index.type, 0);
}
