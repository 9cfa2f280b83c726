// Text from a message's sender, or from the image, made safe to print on a
// terminal: control characters (C0, DEL and the C1 range) are written as
// \xNN, so that they cannot move the cursor, retitle the window or forge a
// line of the host's report.
#ifndef ORVET_HOST_PRINTABLE_H
#define ORVET_HOST_PRINTABLE_H

#include <string>

namespace hostreport {

std::string printable(const std::string& text);

} // namespace hostreport

#endif
