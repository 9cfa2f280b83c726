// The host's command line: what the user asked for, and its help text.
#ifndef ORVET_HOST_OPTIONS_H
#define ORVET_HOST_OPTIONS_H

#include <stddef.h>
#include <stdio.h>

#include <string>

namespace hostoptions {

// A part is handed to the add-on whole, with an int32 length.
const size_t kPartLimit = 64u << 20;

struct Options {
	bool help = false;
	bool version = false;
	std::string image;
	std::string png;
	bool pngGiven = false;
	std::string language;
	bool rememberLanguage = false;
	std::string type = "text/html";
	float width = 640;
	float height = 480;
	float resizedWidth = 720;
	float resizedHeight = 520;
	bool sizeGiven = false;
	bool resizeGiven = false;
	bool fullPage = false;
	bool verbose = false;
	bool list = false;
	size_t message = 0; // of a mailbox, from 1; 0: none chosen
	std::string part;
};

void usage(FILE* out);
// What is wrong with the command line, or nothing.
std::string parse_options(int argc, char** argv, Options* options);

} // namespace hostoptions

#endif
