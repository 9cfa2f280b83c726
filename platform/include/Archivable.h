// Objects that can be stored in a message and brought back by class name.
#ifndef _ARCHIVABLE_H
#define _ARCHIVABLE_H

#include <SupportDefs.h>

class BMessage;

class BArchivable {
public:
	BArchivable();
	BArchivable(BMessage* from);
	virtual ~BArchivable();

	// Adds the "class" string field naming the object's class (the most
	// derived class first, as every override adds its own name).
	virtual status_t Archive(BMessage* into, bool deep = true) const;
	static BArchivable* Instantiate(BMessage* from);
};

typedef BArchivable* (*instantiation_func)(BMessage*);

// The process-wide registry of archivable classes. There is no symbol lookup
// of instantiation functions here; classes register themselves by name.
status_t register_instantiation_func(const char* className, instantiation_func func);
instantiation_func find_instantiation_func(const char* className);
instantiation_func find_instantiation_func(BMessage* archive);
bool validate_instantiation(BMessage* from, const char* className);
// Instantiates the first registered class named by the archive's "class"
// fields; NULL when none is registered or the archive is unusable.
BArchivable* instantiate_object(BMessage* from);

#endif
