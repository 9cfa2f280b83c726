// Absolute paths. A relative path is taken against the current working
// folder. Normalising resolves ".", ".." and symbolic links of the folders;
// it needs every folder of the path to exist.
#ifndef _PATH_H
#define _PATH_H

#include <StorageDefs.h>

class BEntry;
struct entry_ref;

class BPath {
public:
	BPath();
	BPath(const BPath& other);
	BPath(const entry_ref* ref);
	BPath(const BEntry* entry);
	BPath(const char* dir, const char* leaf = NULL, bool normalize = false);
	~BPath();
	BPath& operator=(const BPath& other);
	BPath& operator=(const char* path);

	// dir + "/" + leaf. A leaf must be a relative path.
	status_t SetTo(const char* path, const char* leaf = NULL, bool normalize = false);
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t Append(const char* path, bool normalize = false);
	void Unset();
	status_t InitCheck() const;

	const char* Path() const; // NULL when not initialised
	const char* Leaf() const;
	status_t GetParent(BPath* path) const;

	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;
	bool operator!=(const BPath& other) const;
	bool operator!=(const char* path) const;

private:
	char* fName;
	status_t fStatus;
};

#endif
