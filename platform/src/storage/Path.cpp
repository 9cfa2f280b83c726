/*
 * Holds a path as a malloc'ed string in fName, with fStatus telling why there is none. The setters
 * lead to the string form of SetTo, which joins, tidies, optionally resolves and checks the text
 * in local strings before it replaces the old one. A failed set leaves no path behind, only the
 * status.
 */
#include <Path.h>

#include <stdlib.h>
#include <string.h>

#include <Entry.h>

#include "storage/PathUtil.h"

using namespace kit;

BPath::BPath() : fName(NULL), fStatus(B_NO_INIT)
{
}

BPath::BPath(const BPath& other) : fName(NULL), fStatus(B_NO_INIT)
{
	*this = other;
}

BPath::BPath(const entry_ref* ref) : fName(NULL), fStatus(B_NO_INIT)
{
	SetTo(ref);
}

BPath::BPath(const BEntry* entry) : fName(NULL), fStatus(B_NO_INIT)
{
	SetTo(entry);
}

BPath::BPath(const char* dir, const char* leaf, bool normalize) : fName(NULL), fStatus(B_NO_INIT)
{
	SetTo(dir, leaf, normalize);
}

BPath::~BPath()
{
	free(fName);
}

BPath& BPath::operator=(const BPath& other)
{
	if (this == &other)
		return *this;
	Unset();
	// Unset has left fName NULL, which copy_path relies on: when the other has no path, it writes
	// nothing and hands back the other's status.
	fStatus = kit::copy_path(other.fName, other.fStatus, &fName);
	return *this;
}

BPath& BPath::operator=(const char* path)
{
	if (path == NULL)
		Unset();
	else
		SetTo(path);
	return *this;
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	// Work on a copy: path may be our own text (Append).
	std::string full;
	status_t status = B_OK;
	if (path == NULL || (path[0] == '\0' && leaf == NULL))
		status = B_BAD_VALUE;
	else
		status = join_path(path, leaf, &full);

	std::string result;
	// Without normalize ".." is taken from the text alone: /a/link/../b becomes /a/b. With it ".."
	// stays for resolve_folder, so if link leads to /x/y the result is /x/b.
	if (status == B_OK)
		status = tidy_path(full.c_str(), !normalize, &result);
	if (status == B_OK && normalize) {
		// An overlong path is refused as such, not as whatever the file
		// system makes of it.
		std::string resolved;
		if (result.size() >= 4 * B_PATH_NAME_LENGTH)
			status = B_NAME_TOO_LONG;
		else
			status = resolve_folder(result, &resolved);
		// A failed lookup of an overlong path could carry another error, so the length is given
		// precedence.
		if (status != B_OK && check_limits(result) != B_OK)
			status = B_NAME_TOO_LONG;
		result = resolved;
	}
	if (status == B_OK)
		status = check_limits(result);

	// Only from here on may the old text go, as path and leaf are no longer read.
	Unset();
	if (status != B_OK) {
		fStatus = status;
		return status;
	}
	fName = strdup(result.c_str());
	fStatus = fName != NULL ? B_OK : B_NO_MEMORY;
	return fStatus;
}

status_t BPath::SetTo(const entry_ref* ref)
{
	std::string full;
	status_t status = ref_path(ref, &full);
	if (status != B_OK) {
		Unset();
		fStatus = status;
		return status;
	}
	return SetTo(full.c_str());
}

status_t BPath::SetTo(const BEntry* entry)
{
	if (entry == NULL) {
		Unset();
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	BPath path;
	status_t status = entry->GetPath(&path);
	if (status != B_OK) {
		Unset();
		fStatus = status;
		return status;
	}
	*this = path;
	return fStatus;
}

status_t BPath::Append(const char* path, bool normalize)
{
	// An object without a path is left as it is, but a failure in SetTo below, such as for an
	// absolute path, drops the old path.
	if (fName == NULL)
		return B_BAD_VALUE;
	std::string base = fName;
	return SetTo(base.c_str(), path, normalize);
}

void BPath::Unset()
{
	free(fName);
	fName = NULL;
	fStatus = B_NO_INIT;
}

status_t BPath::InitCheck() const
{
	return fStatus;
}

const char* BPath::Path() const
{
	return fName;
}

const char* BPath::Leaf() const
{
	if (fName == NULL)
		return NULL;
	const char* slash = strrchr(fName, '/');
	// Points into fName, so it lasts only as long as that text. "/a/b" gives "b" and "/" gives an
	// empty string.
	return slash != NULL ? slash + 1 : fName;
}

status_t BPath::GetParent(BPath* path) const
{
	if (path == NULL)
		return B_BAD_VALUE;
	if (fName == NULL)
		return B_NO_INIT;
	if (strcmp(fName, "/") == 0)
		return B_ENTRY_NOT_FOUND;
	// A copy, so that path may be this object.
	std::string parent = parent_of(fName);
	return path->SetTo(parent.c_str());
}

bool BPath::operator==(const BPath& other) const
{
	return *this == other.fName;
}

bool BPath::operator==(const char* path) const
{
	// At least one side is NULL here, so the pointers are equal only when both are. Otherwise the
	// texts are compared, and two paths to one file through different links differ.
	if (fName == NULL || path == NULL)
		return fName == path;
	return strcmp(fName, path) == 0;
}

bool BPath::operator!=(const BPath& other) const
{
	return !(*this == other);
}

bool BPath::operator!=(const char* path) const
{
	return !(*this == path);
}
