// A small mail host: it does with the HTML view add-on what the mail client
// does. It opens the image by path, finds the entry points by name, asks
// about the part's type, has the add-on build a view for an HTML part, puts
// the view into a window, lets the window drive it, and writes the window
// out as a PNG picture; on a desktop the window is on the screen until the
// user closes it (desktop.cpp). The jobs are in files of their own: the
// image's loading (image_loader), the command line (options), the strips
// above the view (strips), the window (part_window) and the languages
// (languages).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <Errors.h>
#include <Font.h>
#include <Path.h>
#include <kit/Observe.h>
#include <kit/PrivateFiles.h>

#include "host/desktop.h"
#include "host/image_loader.h"
#include "host/languages.h"
#include "host/mail_file.h"
#include "host/mailbox.h"
#include "host/options.h"
#include "host/part_window.h"
#include "host/printable.h"
#include "host/strips.h"
#include "htmlview/OrvetAddOnView.h"
#include "cli/tool_io.h"
#include "utils/file_names.h"

namespace {

using hostoptions::kPartLimit;
using hostoptions::Options;
using partwindow::PartWindow;
using partwindow::ReplicantState;

const char* kProgram = "mailhost";
// With "--png -" the picture's standard output, set aside; standard output
// itself then goes to standard error.
int sPictureOutput = -1;

void print_identity(const OrvetImageFunctions& image, const Options& options)
{
	hostreport::report("image: %s\n", options.image.c_str());
	hostreport::report("name: %s\n", image.addon_IDName());
	hostreport::report("description: %s\n", image.addon_IDInfo());
	hostreport::report("author: %s\n", image.addon_IDAuthor());
	hostreport::report("version: %d\n", (int)image.addon_IDVersion());
	hostreport::report("menu: %s\n", hostreport::printable(image.addon_MenuName()).c_str());
	hostreport::report("configurable: %s\n", image.addon_CanConfigure() ? "yes" : "no");
	hostreport::report("notice: %s\n", image.addon_IDNotice());
}

bool accepts_type(const OrvetImageFunctions& image, const std::string& type)
{
	int32 value = 0;
	bool accepted = image.addon_CanCreateBView(NULL, type.c_str(), NULL, NULL, &value);
	std::string shown = hostreport::printable(type);
	hostreport::report("accepts %s: %s (value %d)\n", shown.c_str(), accepted ? "yes" : "no",
		(int)value);
	if (!accepted)
		fprintf(stderr, "%s: the add-on does not show parts of the type %s\n", kProgram,
			shown.c_str());
	return accepted;
}

// The window's height at which the page view shows the whole page, on the
// road a user's resize takes: the view's strips and fitting follow.
void grow_to_page(PartWindow& window, const ReplicantState& replicant)
{
	BRect bounds = window.Bounds();
	float height = bounds.Height() + 1 + replicant.pageHeight - replicant.pageViewHeight;
	const float kMaxHeight = 16384;
	if (height > kMaxHeight) {
		fprintf(stderr, "%s: the page is %d pixels high; the picture shows its first %d\n",
			kProgram, (int)replicant.pageHeight,
			(int)(kMaxHeight - (height - replicant.pageHeight)));
		height = kMaxHeight;
	}
	if (height <= bounds.Height() + 1)
		return;
	window.Resize(bounds.Width() + 1, height);
	window.Pulse();
	hostreport::report("full page: %dx%d\n", (int)(bounds.Width() + 1), (int)height);
}

// Puts the view into a window, pulses it so that the view points the
// replicant at its content file, resizes it once, writes the picture and
// deletes the view.
int show_part(OrvetAddOnView* view, BView* strip, const OrvetImageFunctions& image,
	const Options& options, const std::string& title)
{
	PartWindow window(kProgram, view, strip,
		BRect(100, 100, 100 + options.width - 1, 100 + options.height - 1), !options.png.empty());
	hostreport::report("parts: %d, type %s, file name %s\n", (int)view->CountParts(),
		hostreport::printable(view->MimeType(0)).c_str(),
		hostreport::printable(view->FileName(0)).c_str());
	strips::add_title_strip(window.Window(), view->FileName(0), image.utils_TextRect);

	BPath statePath;
	image.utils_find_settings_file(&statePath, kStateFileName);
	hostreport::report("state file: %s\n", statePath.Path());

	bool dropped;
	if (!window.AddView(&dropped))
		return 1;
	if (dropped)
		hostreport::report("dropped a browser replicant into the view\n");

	window.Pulse();
	window.Pulse();
	ReplicantState replicant;
	if (!window.GetReplicantState(&replicant))
		return 1;
	if (replicant.present) {
		hostreport::report("replicant opened: %s (%s, %lld bytes)\n", replicant.url.c_str(),
			replicant.status == B_OK ? "read" : "not read", (long long)replicant.size);
	} else
		hostreport::report("replicant opened: nothing (no browser replicant in the shelf)\n");

	if (window.OnScreen())
		window.Read(title);
	else
		window.Resize(options.resizedWidth, options.resizedHeight);
	window.Pulse();
	if (options.fullPage && !window.OnScreen()) {
		if (!window.GetReplicantState(&replicant))
			return 1;
		grow_to_page(window, replicant);
	}

	if (!options.png.empty()) {
		status_t written = window.WritePng(options.png.c_str(), sPictureOutput);
		if (written != B_OK) {
			fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, options.png.c_str(),
				kit_status_text(written));
			return 1;
		}
		hostreport::report("png: %s\n", options.png.c_str());
	}

	const std::string& url = replicant.url;
	std::string contentPath = url.compare(0, 7, "file://") == 0 ? url.substr(7) : "";
	if (!window.DeleteView())
		return 1;
	// What the view's own removal did: another host may have taken the name since.
	if (!contentPath.empty())
		hostreport::report("content file removed: %s\n",
			kit_private_file_removed(contentPath.c_str()) == B_OK ? "yes" : "no");
	if (replicant.notice) {
		fprintf(stderr, "%s: the part cannot be shown: the view could not write its content file\n",
			kProgram);
		return 1;
	}
	if (replicant.tooLarge) {
		fprintf(stderr, "%s: the part cannot be shown: it is too large for the memory available\n",
			kProgram);
		return 1;
	}
	return 0;
}

// The message's part the add-on takes, into part; false (and why, on
// standard error) when there is none.
bool read_message(const OrvetImageFunctions& image, const Options& options,
	const std::vector<char>& bytes, mailfile::Headers* headers, mailfile::Part* part)
{
	bool found = false;
	// A message may hold thousands of parts of one type: the add-on is asked,
	// and its answer reported, once for each type.
	std::map<std::string, bool> answers;
	auto accepts = [&image, &answers](const std::string& type) {
		auto known = answers.find(type);
		if (known == answers.end())
			known = answers.emplace(type, accepts_type(image, type)).first;
		return known->second;
	};
	if (!mailfile::read_message(kProgram, options.part.c_str(), bytes, accepts, headers, part,
			&found))
		return false;
	if (!found) {
		fprintf(stderr, "%s: %s: the message has nothing to show (no text, page or invitation)\n",
			kProgram, options.part.c_str());
		return false;
	}
	hostreport::report("message: from %s, subject %s\n",
		hostreport::printable(headers->from).c_str(),
		hostreport::printable(headers->subject).c_str());
	return true;
}

// The fonts' first use costs milliseconds (fontconfig's caches read, the
// faces opened, the hinter's first look at each), all of it before the
// page's first line can be measured: it is started on a thread of its own
// while the image is loaded and the part read. The kit's font cache is
// shared and locked, so the window's thread takes what this one made, or
// waits for it.
class FontWarmUp {
public:
	FontWarmUp()
	{
		try {
			fThread = std::thread([] {
				be_plain_font->StringWidth("a");
				be_bold_font->StringWidth("a");
			});
		} catch (const std::system_error&) {
			// No thread: the window's thread opens the fonts as it did.
		}
	}
	~FontWarmUp()
	{
		if (fThread.joinable())
			fThread.join();
	}

private:
	std::thread fThread;
};

int run(const Options& options)
{
	// A window on the screen is to come: the display opens while the
	// message is read and laid out.
	if (options.png.empty() && !options.list)
		kit_screen_prepare();
	mailbox::Mailbox box;
	if (!box.Open(kProgram, options.part, kPartLimit))
		return 1;
	if (options.list)
		return box.List(stdout) ? 0 : 1;
	FontWarmUp fonts;
	bool fromMailbox = box.IsFolderOrMbox() || options.message != 0;
	std::vector<char> input;
	size_t number = options.message != 0 ? options.message : 1;
	if (!fromMailbox)
		input.swap(box.Bytes());
	else if (!box.Take(number, &input))
		return 1;

	imageloader::Image loaded;
	std::string error;
	if (!loaded.Load(options.image, &error)) {
		fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
		return 1;
	}
	const OrvetImageFunctions& image = loaded.Functions();
	// The user's recorded choice, as the catalogue keeps it.
	image.lang_load_current();
	print_identity(image, options);
	hostlang::print_languages(image);
	if (!options.language.empty()
		&& !hostlang::switch_language(kProgram, image, options.language, options.rememberLanguage))
		return 1;

	if (box.IsFolderOrMbox())
		hostreport::report("message %zu of %zu\n", number, box.Count());
	mailfile::Part part;
	mailfile::Headers headers;
	bool message = fromMailbox || mailfile::looks_like_message(input.data(), input.size());
	if (message) {
		if (!read_message(image, options, input, &headers, &part))
			return 1;
	} else if (!accepts_type(image, options.type)) {
		return 1;
	} else {
		part.bytes.swap(input);
	}
	if (part.bytes.size() > (1u << 20))
		fprintf(stderr, "%s: laying out a part of %s\n", kProgram,
			toolio::size_text(part.bytes.size()).c_str());

	std::unique_ptr<strips::HeaderStrip> strip(
		message ? new strips::HeaderStrip(options.width, headers, image.utils_TextRect) : NULL);
	float top = strip != NULL ? strip->Frame().bottom + 1 : strips::kTitleStripHeight;
	BRect frame(0, top, options.width - 1, options.height - 1);
	std::string fileName = part.fileName.empty() ? options.part : part.fileName;
	OrvetAddOnView* view = image.addon_CreateBView(NULL, NULL, NULL, NULL, frame, "",
		part.bytes.data(), (int32)part.bytes.size(), fileName.c_str(), NULL, NULL, "");
	if (view == NULL) {
		fprintf(stderr, "%s: the add-on made no view for the part\n", kProgram);
		return 1;
	}
	// The view has written the part to its content file: no second copy
	// of a long page stays alive beside the one the page view reads.
	std::vector<char>().swap(part.bytes);
	// The window manager fits the title to the window.
	std::string title = headers.subject;
	if (title.empty())
		title = fileName.substr(fileName.rfind('/') + 1);
	return show_part(view, strip.release(), image, options, title);
}

} // namespace

// Below this much address space what the host starts cannot be made to
// fail cleanly (GLib aborts when an allocation fails, a thread that cannot
// start ends the process), so the host says so before it starts anything.
// (Far below it, GLib's own start-up, before main, aborts.) Above it, a page or picture too large
// for what is left is a failure with its reason.
bool enough_address_space()
{
	const rlim_t kNeeded = 128 << 20;
	struct rlimit limit;
	if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
		|| limit.rlim_cur >= kNeeded)
		return true;
	fprintf(stderr,
		"%s: %llu MiB of address space is too little to show a message; it needs %llu\n", kProgram,
		(unsigned long long)(limit.rlim_cur >> 20), (unsigned long long)(kNeeded >> 20));
	return false;
}

int main(int argc, char** argv)
{
	// First: the signal watcher is a thread, and one that cannot start
	// would end the process.
	if (!enough_address_space())
		return 1;
	desktop::watch_signals();
	Options options;
	std::string wrong = hostoptions::parse_options(argc, argv, &options);
	if (!wrong.empty())
		return toolio::usage_error(kProgram, wrong);
	if (options.help || options.version) {
		if (options.help)
			hostoptions::usage(stdout);
		else
			toolio::print_version(kProgram);
		return toolio::finish(kProgram, 0);
	}
	hostreport::set_verbose(options.verbose);
	if (options.image.empty())
		options.image = imageloader::default_image_path(argv[0]);
	// The picture alone goes to standard output: the report, and whatever the
	// image prints, would make it unreadable.
	if (options.png == "-") {
		sPictureOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
		if (sPictureOutput < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
			fprintf(stderr, "%s: cannot set standard output aside: %s\n", kProgram,
				strerror(errno));
			return 1;
		}
	}
	return toolio::finish(kProgram, run(options));
}
