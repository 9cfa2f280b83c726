// Text from a message's sender, or from the image, made safe to print on a
// terminal: so that it cannot move the cursor, retitle the window, forge a
// line of the host's report or turn a line's text around.
#ifndef ORVET_HOST_PRINTABLE_H
#define ORVET_HOST_PRINTABLE_H

#include <string>

namespace hostreport {

// C0 controls, DEL and bytes that are not UTF-8 as \xNN; C1 controls (a
// terminal may take U+009B as CSI) and the bidirectional marks, embeddings,
// overrides and isolates as \uNNNN. Every other character as it is.
std::string printable(const std::string& text);

// The host's report of what it did (the image, the languages, the part, the
// picture), line by line on standard output with --verbose; without it a
// run that goes well prints nothing, and only errors are said.
void set_verbose(bool verbose);
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace hostreport

#endif
