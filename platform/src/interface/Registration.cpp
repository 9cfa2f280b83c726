// The interface kit's archivable class, registered when the kit loads (the
// browser stand-in registers its own).
#include <string.h>

#include <Archivable.h>
#include <Message.h>
#include <View.h>

#include "interface/InterfacePrivate.h"

namespace kit {

// BArchivable names the object's own class first; each class on the way
// down adds its name after that unless it is there already, so the names go
// from the most derived class to the kit's.
status_t archive_add_class(BMessage* into, const char* className)
{
	const char* name;
	for (int32 i = 0; into->FindString("class", i, &name) == B_OK; i++) {
		if (strcmp(name, className) == 0)
			return B_OK;
	}
	return into->AddString("class", className);
}

} // namespace kit

namespace {

struct Registrar {
	Registrar() { register_instantiation_func("BView", BView::Instantiate); }
};

Registrar sRegistrar;

} // namespace
