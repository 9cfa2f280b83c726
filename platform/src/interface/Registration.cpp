// The interface kit's archivable classes, registered when the kit loads.
#include <string.h>

#include <string>
#include <vector>

#include <Archivable.h>
#include <Message.h>
#include <View.h>
#include <kit/BrowserReplicant.h>

#include "InterfacePrivate.h"

namespace kit {

// The class names of an archive go most derived first; a class that
// BArchivable already named (the object's own type) is not added twice.
status_t
archive_add_class(BMessage* into, const char* className)
{
	std::vector<std::string> names;
	const char* name;
	for (int32 i = 0; into->FindString("class", i, &name) == B_OK; i++) {
		if (strcmp(name, className) == 0)
			return B_OK;
		names.push_back(name);
	}
	into->RemoveName("class");
	status_t status = into->AddString("class", className);
	for (const std::string& other : names) {
		if (status == B_OK)
			status = into->AddString("class", other.c_str());
	}
	return status;
}

} // namespace kit

namespace {

struct Registrar {
	Registrar()
	{
		register_instantiation_func("BView", BView::Instantiate);
		register_instantiation_func(KIT_BROWSER_REPLICANT_CLASS, BrowserReplicant::Instantiate);
	}
};

Registrar sRegistrar;

} // namespace
