// The GMime side of the mail files, built as a module of its own that the
// host loads only when it reads a message: GMime and the libraries behind it
// (GIO, GPGME, libmount) would cost every page a dozen libraries at start.
// Tests and fuzzers link the reading (mailfile) directly.
#ifndef ORVET_HOST_MAIL_READING_H
#define ORVET_HOST_MAIL_READING_H

#include "host/mail_file.h"

namespace mailfile {

// The module's entry points, as mail_file.h declares them.
struct ReadingFunctions {
	decltype(&read_message) readMessage;
	decltype(&read_headers) readHeaders;
};

} // namespace mailfile

// The module's file, beside the host or in its installed folder, and the
// symbol that hands over its entry points.
#define MAIL_READING_MODULE "MailReading.so"
#define MAIL_READING_SYMBOL "mailfile_reading_functions"

extern "C" const mailfile::ReadingFunctions* mailfile_reading_functions();

#endif
