// File types and the file-type database. On Linux the database is a folder
// tree of the kit's own under the user settings folder (docs/storage.md): one
// file per type, named super/sub, whose attributes hold the descriptions, the
// preferred application and the attribute table (a flattened BMessage), so
// that getfattr shows them. Every change replaces the type's file whole, so a
// crash or a second process never sees a half-written type.
#ifndef _MIME_TYPE_H
#define _MIME_TYPE_H

#include <Mime.h>

class BMessage;

enum app_verb { B_OPEN = 0 };

class BMimeType {
public:
	BMimeType();
	BMimeType(const char* type);
	virtual ~BMimeType();

	// A valid type is "super/sub": printable ASCII without blanks or the
	// MIME special characters, exactly one '/', neither part empty nor
	// starting with '.', shorter than B_MIME_TYPE_LENGTH. Anything else
	// gives B_BAD_VALUE and names no file.
	status_t SetTo(const char* type);
	status_t SetType(const char* type);
	void Unset();
	status_t InitCheck() const;
	const char* Type() const; // as given; the database ignores letter case
	bool IsValid() const;
	static bool IsValid(const char* type);

	bool IsInstalled() const;
	// B_FILE_EXISTS when installed already.
	status_t Install();
	// B_ENTRY_NOT_FOUND when not installed.
	status_t Delete();

	// Descriptions are shorter than B_MIME_TYPE_LENGTH (B_BAD_VALUE
	// otherwise); the buffers hold B_MIME_TYPE_LENGTH bytes. Setters install
	// the type when it is not yet installed.
	status_t GetShortDescription(char* description) const;
	status_t SetShortDescription(const char* description);
	status_t GetLongDescription(char* description) const;
	status_t SetLongDescription(const char* description);

	// The attribute table. GetAttrInfo empties the message first, so a type
	// without one (B_ENTRY_NOT_FOUND) leaves it empty.
	status_t GetAttrInfo(BMessage* info) const;
	status_t SetAttrInfo(const BMessage* info);

	// The signature of the application that opens files of this type; a
	// signature is itself a valid type. The buffer holds B_MIME_TYPE_LENGTH
	// bytes.
	status_t GetPreferredApp(char* signature, app_verb verb = B_OPEN) const;
	status_t SetPreferredApp(const char* signature, app_verb verb = B_OPEN);

	// Every installed type as the strings of the field "types", sorted.
	static status_t GetInstalledTypes(BMessage* types);

private:
	BMimeType(const BMimeType&);
	BMimeType& operator=(const BMimeType&);

	status_t _GetString(const char* attribute, char* buffer) const;
	status_t _SetString(const char* attribute, const char* value);

	char fType[B_MIME_TYPE_LENGTH];
	status_t fStatus;
};

#endif
