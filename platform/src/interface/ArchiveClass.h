// The archive's "class" field as every archivable view fills it: the
// interface kit's views and the kits above it (the browser's replicant).
#ifndef KIT_INTERFACE_ARCHIVE_CLASS_H
#define KIT_INTERFACE_ARCHIVE_CLASS_H

#include <SupportDefs.h>

class BMessage;

namespace kit {

// Adds the class name to the archive's "class" field unless it is there;
// the most derived class stays first.
status_t archive_add_class(BMessage* into, const char* className);

} // namespace kit

#endif
