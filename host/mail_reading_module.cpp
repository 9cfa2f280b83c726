/*
 * Hands over a static table of the reading functions linked into this module.
 */
#include "host/mail_reading.h"

extern "C" __attribute__((visibility("default"))) const mailfile::ReadingFunctions*
mailfile_reading_functions()
{
	static const mailfile::ReadingFunctions functions = {
		&mailfile::read_message,
		&mailfile::read_headers,
	};
	return &functions;
}
