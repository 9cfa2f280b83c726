/*
 * Turns the mail host's argument list into an Options value and prints the help text.
 * parse_options reads the arguments once from left to right, storing flags, sizes and names as
 * they come, and checks combinations only after the loop, so --remember may stand before
 * --language. Its result is an error text for the caller, and an empty text means the command line
 * can be used. Options is filled in place, so after an error it still holds what was read before
 * it.
 */
#include "host/options.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include "cli/tool_io.h"

namespace hostoptions {

namespace {

	// Takes two whole numbers from 40 to 8192. The outputs are written only on success, so a bad
	// size leaves the earlier values in place.
	bool parse_size(const char* text, float* width, float* height)
	{
		int w, h;
		// Catches anything after the height: 640x480 converts two fields and passes, 640x480px
		// converts a third and is refused.
		char end;
		if (sscanf(text, "%dx%d%c", &w, &h, &end) != 2 || w < 40 || h < 40 || w > 8192 || h > 8192)
			return false;
		*width = w;
		*height = h;
		return true;
	}

} // namespace

void usage(FILE* out)
{
	// Both %s are filled from kPartLimit, so the help follows the limit. The text is a format
	// string: a literal percent sign in it must be doubled.
	fprintf(out,
		"usage: mailhost [options] PART.html|MESSAGE.eml|MAILBOX\n"
		"Loads the HTML view add-on and shows an HTML part in a window: a page, or the\n"
		"HTML part of an e-mail message (RFC 5322, as a .eml file or in a maildir),\n"
		"below the message's From, To, Date and Subject, with the pictures of its\n"
		"multipart/related drawn in place (cid: and Content-Location references). A\n"
		"MAILBOX is an mbox file or a maildir folder (with cur/ and new/).\n\n"
		"On a desktop (DISPLAY or WAYLAND_DISPLAY) the window stays on the screen until\n"
		"it is closed: the wheel, the arrow keys, Page Up/Down, Space, Home and End\n"
		"scroll (a page wider than the window sideways: Left, Right, the wheel with\n"
		"Shift), q or Escape close, a click on a link opens it with xdg-open (http,\n"
		"https and mailto links only). With --png, or without a display, the window\n"
		"is made in memory and the program ends once it has shown the part. A run\n"
		"that goes well prints nothing; errors go to standard error.\n\n"
		"  --verbose           report what was done on standard output: the image, its\n"
		"                      notice and languages, the part, the view, the picture\n"
		"  --image PATH        the add-on image (default: HTMLView beside this program,\n"
		"                      else in the kit's add-ons folder of its installed tree)\n"
		"  --png FILE          write the window as a PNG picture (- for standard output;\n"
		"                      the --verbose report then goes to standard error)\n"
		"  --size WxH          the window's size (default 640x480)\n"
		"  --resize WxH        the size it is resized to once (default 720x520, none\n"
		"                      when --size is given alone)\n"
		"  --full-page         then grow the window to the page's whole height (at most\n"
		"                      16384 pixels) before writing the picture\n"
		"  --language NAME     switch the add-on's language (a name as the list of\n"
		"                      languages gives it, letter case included)\n"
		"  --remember          with --language: record the choice in the language file;\n"
		"                      later runs start in the recorded language\n"
		"  --type MIME         the part's type to ask about (default text/html)\n"
		"  --list              list the messages of an mbox file or a maildir folder,\n"
		"                      one line each: number, date, sender, subject\n"
		"  --message N         show message N of the mailbox (default: the first)\n"
		"  --help, --version   show this text, or the version\n"
		"\n"
		"The file is read whole (- for standard input), at most %s; an mbox file\n"
		"of any size, a message of it at most %s. A message with nothing to show is\n"
		"a failure (exit 1). -- ends the options (a file named -x).\n",
		toolio::size_text(kPartLimit).c_str(), toolio::size_text(kPartLimit).c_str());
}

std::string parse_options(int argc, char** argv, Options* options)
{
	// Options with a plain text value, each with the field it fills. The pointers lead into the
	// caller's Options, so the loop below writes there directly.
	struct Valued {
		const char* name;
		std::string* value;
	} valued[] = {{"--image", &options->image}, {"--png", &options->png},
		{"--language", &options->language}, {"--type", &options->type}};
	// Gives an empty text when the part was taken, else the error. The first part stays when a
	// second one comes.
	auto take_part = [options](const std::string& arg) {
		if (!options->part.empty())
			return "one part only, not also " + arg;
		options->part = arg;
		return std::string();
	};
	bool optionsEnded = false;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (!optionsEnded && arg == "--") {
			optionsEnded = true; // a part named "-x.eml" may follow
			continue;
		}
		if (optionsEnded) {
			std::string wrong = take_part(arg);
			if (!wrong.empty())
				return wrong;
			continue;
		}
		// Help and version only set a flag; the loop goes on, so a bad argument after them is
		// still an error.
		if (arg == "--help" || arg == "-h") {
			options->help = true;
			continue;
		}
		if (arg == "--version") {
			options->version = true;
			continue;
		}
		if (arg == "--verbose") {
			options->verbose = true;
			continue;
		}
		if (arg == "--remember") {
			options->rememberLanguage = true;
			continue;
		}
		if (arg == "--full-page") {
			options->fullPage = true;
			continue;
		}
		if (arg == "--list") {
			options->list = true;
			continue;
		}
		if (arg == "--message") {
			char* end = NULL;
			errno = 0;
			// strtoull would accept blanks and a sign, and turn -1 into a huge number, so the
			// first character must be a digit. Otherwise end stays NULL, as it does when the
			// argument is missing.
			unsigned long long number = i + 1 < argc && argv[i + 1][0] >= '0'
					&& argv[i + 1][0] <= '9'
				? strtoull(argv[i + 1], &end, 10)
				: 0;
			// Refuses trailing text (12x leaves end at the x), 0, which stands for no message
			// chosen, and numbers too large for strtoull (errno) or for size_t.
			if (end == NULL || *end != '\0' || number == 0 || errno != 0 || number > SIZE_MAX)
				return "--message needs a message number from 1";
			options->message = (size_t)number;
			i++;
			continue;
		}
		if (arg == "--size" || arg == "--resize") {
			if (i + 1 >= argc)
				return arg + " needs a size WxH";
			bool first = arg == "--size";
			(first ? options->sizeGiven : options->resizeGiven) = true;
			if (!parse_size(argv[++i], first ? &options->width : &options->resizedWidth,
					first ? &options->height : &options->resizedHeight))
				return "bad size " + std::string(argv[i]) + " for " + arg
					+ " (WxH, each from 40 to 8192)";
			continue;
		}
		bool known = false;
		for (const Valued& option : valued) {
			if (arg == option.name) {
				if (i + 1 >= argc)
					return arg + " needs a value";
				*option.value = argv[++i];
				// Records that --png was given even with an empty value, so that the check after
				// the loop can tell this from no --png at all.
				options->pngGiven = options->pngGiven || option.value == &options->png;
				known = true;
			}
		}
		if (known)
			continue;
		// A lone - is a part, standard input. An empty argument or another word with a leading
		// dash is refused unless -- came before it.
		if (arg != "-" && (arg.empty() || arg[0] == '-'))
			return "unknown option " + arg;
		std::string wrong = take_part(arg);
		if (!wrong.empty())
			return wrong;
	}
	// A size of one's own is kept: the page is laid out once, at that size.
	if (options->sizeGiven && !options->resizeGiven) {
		// With --size 800x600 alone the second size becomes 800x600 too, in place of the default
		// 720x520.
		options->resizedWidth = options->width;
		options->resizedHeight = options->height;
	}
	if (options->pngGiven && options->png.empty())
		return "--png needs a file name";
	if (options->rememberLanguage && options->language.empty())
		return "--remember needs --language NAME";
	if (options->list && options->message != 0)
		return "--list or --message N, not both";
	// Help and version need no part, but the errors above are reported even with them.
	if (options->help || options->version || !options->part.empty())
		return "";
	return "no part given";
}

} // namespace hostoptions
