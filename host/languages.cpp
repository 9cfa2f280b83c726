#include "host/languages.h"

#include <stdio.h>

#include <vector>

#include <FindDirectory.h>
#include <Path.h>

#include "host/options.h"
#include "cli/tool_io.h"
#include "host/printable.h"
#include "utils/file_names.h"

namespace hostlang {

namespace {

	std::vector<std::string> language_names(const OrvetImageFunctions& image)
	{
		std::vector<std::string> names;
		uint16 languages = image.lang_count();
		for (uint16 i = 0; i < languages; i++) {
			char name[512];
			uint32 id;
			image.lang_info(i, name, &id, NULL);
			names.push_back(name);
		}
		return names;
	}

	// The catalogue matches names exactly, letter case included; a name it
	// does not list would leave the language as it was without a word.
	bool known_language(const char* program, const OrvetImageFunctions& image,
		const std::string& name)
	{
		std::vector<std::string> names = language_names(image);
		std::string list;
		for (const std::string& known : names) {
			if (known == name)
				return true;
			list += (list.empty() ? "" : ", ") + known;
		}
		fprintf(stderr, "%s: no language %s; the languages are: %s\n", program, name.c_str(),
			list.empty() ? "none (no language file)" : list.c_str());
		return false;
	}

	// The choice is the user's and is recorded on the language file the lookup
	// finds first: one in the common settings (an installed kit's, not the
	// user's to change) is first copied into the user's own settings folder.
	bool make_language_file_the_users(const char* program, const OrvetImageFunctions& image)
	{
		BPath found, own;
		if (!image.utils_find_settings_file(&found, kLanguageFileName)
			|| find_directory(B_USER_SETTINGS_DIRECTORY, &own, false, NULL) != B_OK)
			return true;
		std::string ownPath = std::string(own.Path()) + "/" + kMakerFolderName + "/"
			+ kLanguageFileName;
		if (ownPath == found.Path())
			return true;
		std::vector<char> bytes;
		return toolio::read_input(program, found.Path(), hostoptions::kPartLimit, &bytes)
			&& toolio::write_output(program, ownPath.c_str(), bytes.data(), bytes.size());
	}

} // namespace

void print_languages(const OrvetImageFunctions& image)
{
	uint16 languages = image.lang_count();
	hostreport::report("languages:");
	for (uint16 i = 0; i < languages; i++) {
		char name[512];
		uint32 id;
		image.lang_info(i, name, &id, NULL);
		hostreport::report(" %s (%u)%s", name, (unsigned)id, i + 1 < languages ? "," : "");
	}
	hostreport::report("\n");
}

bool switch_language(const char* program, const OrvetImageFunctions& image, const std::string& name,
	bool remember)
{
	if (!known_language(program, image, name))
		return false;
	image.addon_SetLanguage(NULL, name.c_str());
	if (remember && !make_language_file_the_users(program, image))
		return false;
	status_t remembered = remember ? image.lang_set_current_language(name.c_str()) : B_OK;
	if (remembered != B_OK) {
		fprintf(stderr, "%s: cannot record the language in %s: %s\n", program, kLanguageFileName,
			kit_status_text(remembered));
		return false;
	}
	hostreport::report("notice in %s: %s\n", name.c_str(), image.addon_IDNotice());
	return true;
}

} // namespace hostlang
