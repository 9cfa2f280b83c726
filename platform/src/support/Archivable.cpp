/*
 * Ties archived objects to the functions that rebuild them, by class name. Archive() stores the
 * object's class name in the message, and instantiate_object() looks the stored names up in a
 * registry shared by the whole process and calls the function it finds. A class must be registered
 * before that, spelled as demangling gives it, namespaces included.
 */
#include <Archivable.h>
#include <Message.h>

#include <cxxabi.h>
#include <stdlib.h>

#include <map>
#include <mutex>
#include <string>
#include <typeinfo>

#define KIT_CLASS_FIELD "class"

namespace {

struct ClassRegistry {
	std::mutex mutex;
	std::map<std::string, instantiation_func> functions;
};

ClassRegistry& classes()
{
	// Never destroyed: add-ons may register from their own static objects.
	static ClassRegistry* sRegistry = new ClassRegistry;
	return *sRegistry;
}

} // namespace

BArchivable::BArchivable()
{
}

BArchivable::BArchivable(BMessage* /*from*/)
{
}

BArchivable::~BArchivable()
{
}

status_t BArchivable::Archive(BMessage* into, bool /*deep*/) const
{
	if (into == NULL)
		return B_BAD_VALUE;
	// The dynamic type counts here: a subclass that calls this base method is archived under its
	// own name.
	const char* mangled = typeid(*this).name();
	int result = 0;
	char* name = abi::__cxa_demangle(mangled, NULL, NULL, &result);
	status_t status = into->AddString(KIT_CLASS_FIELD,
		result == 0 && name != NULL ? name : mangled);
	free(name);
	return status;
}

BArchivable* BArchivable::Instantiate(BMessage* /*from*/)
{
	// Nothing is an instance of the bare base class.
	return NULL;
}

status_t register_instantiation_func(const char* className, instantiation_func func)
{
	if (className == NULL || className[0] == '\0' || func == NULL)
		return B_BAD_VALUE;
	ClassRegistry& r = classes();
	std::lock_guard<std::mutex> guard(r.mutex);
	// Registering a name again replaces the earlier function.
	r.functions[className] = func;
	return B_OK;
}

instantiation_func find_instantiation_func(const char* className)
{
	if (className == NULL)
		return NULL;
	ClassRegistry& r = classes();
	std::lock_guard<std::mutex> guard(r.mutex);
	auto it = r.functions.find(className);
	return it != r.functions.end() ? it->second : NULL;
}

instantiation_func find_instantiation_func(BMessage* archive)
{
	if (archive == NULL)
		return NULL;
	const char* name;
	for (int32 i = 0; archive->FindString(KIT_CLASS_FIELD, i, &name) == B_OK; i++) {
		// A name without a registered function is passed over, so a later name in the field can
		// still serve.
		if (instantiation_func func = find_instantiation_func(name))
			return func;
	}
	return NULL;
}

bool validate_instantiation(BMessage* from, const char* className)
{
	if (from == NULL || className == NULL)
		return false;
	const char* name;
	for (int32 i = 0; from->FindString(KIT_CLASS_FIELD, i, &name) == B_OK; i++) {
		if (std::string(name) == className)
			return true;
	}
	return false;
}

BArchivable* instantiate_object(BMessage* from)
{
	instantiation_func func = find_instantiation_func(from);
	// The registry's lock is released by now, so func may register classes or instantiate nested
	// objects itself.
	return func != NULL ? func(from) : NULL;
}
