// The add-on's languages as the host lists and switches them, through the
// image's own language layer.
#ifndef ORVET_HOST_LANGUAGES_H
#define ORVET_HOST_LANGUAGES_H

#include <string>

#include "addon/image_symbols.h"

namespace hostlang {

// "languages: NAME (ID), ..." on standard output.
void print_languages(const OrvetImageFunctions& image);

// Switches the add-on to the language of that name and prints the notice in
// it; remember: record the choice in the user's language file, so that later
// runs start in it. False, and why on standard error after the program's
// name, when the name is not a language or the choice cannot be recorded.
bool switch_language(const char* program, const OrvetImageFunctions& image, const std::string& name,
	bool remember);

} // namespace hostlang

#endif
