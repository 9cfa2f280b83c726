// A small mail host: it does with the HTML view add-on what the mail client
// does. It opens the image by path, finds the entry points by name, asks
// about the part's type, has the add-on build a view for an HTML part, puts
// the view into a window, lets the window drive it, and writes the window
// out as a PNG picture; on a desktop the window is on the screen until the
// user closes it (desktop.cpp).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Errors.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Messenger.h>
#include <Path.h>
#include <View.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Observe.h>
#include <kit/PrivateFiles.h>

#include "addon/image_symbols.h"
#include "host/desktop.h"
#include "host/mail_file.h"
#include "host/mailbox.h"
#include "host/printable.h"
#include "htmlview/NoticeView.h"
#include "htmlview/OrvetAddOnView.h"
#include "tools/support/tool_io.h"
#include "utils/file_names.h"

namespace {

const char* kProgram = "mailhost";
// A part is handed to the add-on whole, with an int32 length.
const size_t kPartLimit = 64u << 20;
// With "--png -" the picture's standard output, set aside; standard output
// itself then goes to standard error.
int sPictureOutput = -1;

enum {
	kAddView = 'hADD',
	kDeleteView = 'hDEL',
	kReplicantState = 'hURL',
	kWindowReply = 'hRPL',
};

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
	bool fullPage = false;
	bool list = false;
	size_t message = 0; // of a mailbox, from 1; 0: none chosen
	std::string part;
};

// The image, loaded and bound; the language layer it initialised is freed
// and the image closed on every way out.
class Image {
public:
	~Image()
	{
		if (fInitialized)
			fFunctions.addon_DeInitialize();
		if (fHandle != NULL)
			dlclose(fHandle);
	}

	bool Load(const std::string& path)
	{
		// dlopen would wait at a FIFO for a writer.
		struct stat st;
		if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
			fprintf(stderr, "%s: cannot load %s: not a regular file\n", kProgram, path.c_str());
			return false;
		}
		fHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
		if (fHandle == NULL) {
			fprintf(stderr, "%s: cannot load %s: %s\n", kProgram, path.c_str(), dlerror());
			return false;
		}
#define BIND(function, symbol) \
	if (!Bind(symbol, &fFunctions.function)) \
		return false;
		ORVET_IMAGE_SYMBOLS(BIND)
#undef BIND
		fFunctions.addon_Initialize();
		fInitialized = true;
		return true;
	}

	const OrvetImageFunctions& Functions() const
	{
		return fFunctions;
	}

private:
	template <typename Function> bool Bind(const char* symbol, Function* function)
	{
		*function = reinterpret_cast<Function>(dlsym(fHandle, symbol));
		if (*function == NULL) {
			fprintf(stderr, "%s: the image has no entry point %s\n", kProgram, symbol);
			return false;
		}
		return true;
	}

	void* fHandle = NULL;
	bool fInitialized = false;
	OrvetImageFunctions fFunctions;
};

BrowserReplicant* find_replicant(BView* view)
{
	BView* holder = view->FindView("holder");
	if (holder == NULL)
		return NULL;
	for (int32 i = 0; BView* child = holder->ChildAt(i); i++) {
		if (BrowserReplicant* replicant = dynamic_cast<BrowserReplicant*>(child))
			return replicant;
	}
	return NULL;
}

// The window's title strip: the part's file name, fitted by the image's
// utils_TextRect and centred, above the add-on's view.
const float kTitleStripHeight = 20;

class TitleStrip : public BView {
public:
	TitleStrip(BRect frame, const char* title, decltype(&utils_TextRect) fit)
		: BView(frame, "title strip", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
			B_WILL_DRAW | B_FULL_UPDATE_ON_RESIZE),
		  fTitle(title), fFit(fit)
	{
		SetViewColor(232, 232, 232);
		SetLowColor(232, 232, 232);
		SetHighColor(40, 40, 40);
		SetFont(be_bold_font);
	}

	void Draw(BRect) override
	{
		BRect bounds = Bounds();
		fFit(this, BRect(bounds.left + 6, bounds.top, bounds.right - 6, bounds.bottom),
			fTitle.c_str(), 1);
	}

private:
	std::string fTitle;
	decltype(&utils_TextRect) fFit;
};

void add_title_strip(BWindow* window, const char* title, decltype(&utils_TextRect) fit)
{
	if (!window->Lock())
		return;
	window->AddChild(
		new TitleStrip(BRect(0, 0, window->Bounds().Width(), kTitleStripHeight - 1), title, fit));
	window->Unlock();
}

// A message's From, To, Date and Subject, in a strip above the view, each
// line fitted to the window's width.
class HeaderStrip : public BView {
public:
	HeaderStrip(float width, const mailfile::Headers& headers, decltype(&utils_TextRect) fit)
		: BView(BRect(0, kTitleStripHeight, width - 1, kTitleStripHeight + Height() - 1), "headers",
			B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW),
		  fFit(fit)
	{
		SetViewColor(236, 236, 236);
		fLines[0] = {"From:", headers.from};
		fLines[1] = {"To:", headers.to};
		fLines[2] = {"Date:", headers.date};
		fLines[3] = {"Subject:", headers.subject};
	}

	static float LineHeight()
	{
		font_height height;
		be_plain_font->GetHeight(&height);
		return (float)(int)(height.ascent + height.descent + height.leading + 3);
	}
	static float Height() { return 4 * LineHeight() + 9; }

	virtual void Draw(BRect)
	{
		BRect bounds = Bounds();
		float labelWidth = 0;
		for (const Line& line : fLines)
			labelWidth = std::max(labelWidth, be_bold_font->StringWidth(line.label));
		SetHighColor(0, 0, 0);
		SetDrawingMode(B_OP_OVER);
		for (int i = 0; i < 4; i++) {
			float top = 4 + i * LineHeight();
			BRect label(8, top, 8 + labelWidth, top + LineHeight() - 1);
			BRect value(label.right + 8, top, bounds.right - 8, label.bottom);
			SetFont(be_bold_font);
			fFit(this, label, fLines[i].label, 0);
			SetFont(be_plain_font);
			fFit(this, value, fLines[i].value.c_str(), 0);
		}
		SetHighColor(180, 180, 180);
		StrokeLine(BPoint(0, bounds.bottom), BPoint(bounds.right, bounds.bottom));
	}

private:
	struct Line {
		const char* label;
		std::string value;
	};
	Line fLines[4];
	decltype(&utils_TextRect) fFit;
};

// The host's window: views are added, queried and deleted in the window's
// own thread, so that every hook of the add-on's view runs there. Every
// request is answered.
class HostWindow : public BWindow {
public:
	HostWindow(BRect frame) : BWindow(frame, "Mail", B_DOCUMENT_WINDOW, 0) {}

	// The close button: the host ends the reading itself, view first.
	virtual bool QuitRequested()
	{
		fClose.Signal();
		return false;
	}

	desktop::CloseRequest& Close() { return fClose; }

	virtual void MessageReceived(BMessage* message)
	{
		void* pointer = NULL;
		message->FindPointer("view", &pointer);
		BView* view = static_cast<BView*>(pointer);
		BMessage reply(kWindowReply);

		switch (message->what) {
		case kAddView:
			if (message->FindPointer("strip", &pointer) == B_OK && pointer != NULL)
				AddChild(static_cast<BView*>(pointer));
			AddChild(view);
			reply.AddBool("dropped", DropReplicant(view));
			break;
		case kReplicantState:
			reply.AddBool("notice", view->FindView(NoticeView::kName) != NULL);
			if (BrowserReplicant* replicant = find_replicant(view)) {
				char url[2048];
				replicant->GetLastURL(url, sizeof(url));
				reply.AddString("url", url);
				reply.AddInt32("status", replicant->LastStatus());
				reply.AddInt64("size", (int64)replicant->LoadedSize());
				reply.AddInt32("page height", replicant->PageHeight());
				if (BView* page = replicant->FindView("HTMLAreaView"))
					reply.AddFloat("page view height", VisibleHeight(page));
			}
			break;
		case kDeleteView:
			delete view;
			break;
		default:
			if (!desktop::handle_message(this, message, &fClose, kProgram))
				BWindow::MessageReceived(message);
			return;
		}
		message->SendReply(&reply);
	}

private:
	// How much of the view the window shows: its ancestors cut it.
	static float VisibleHeight(BView* view)
	{
		BRect visible = view->Bounds();
		for (BView* v = view; v != NULL; v = v->Parent()) {
			visible = v->ConvertToParent(visible);
			if (v->Parent() != NULL)
				visible = visible & v->Parent()->Bounds();
		}
		return visible.IsValid() ? visible.Height() + 1 : 0;
	}

	// A first run has an empty shelf: the user drops a browser replicant
	// into the view's holder.
	static bool DropReplicant(BView* view)
	{
		BView* holder = view->FindView("holder");
		if (holder == NULL || holder->CountChildren() != 0)
			return false;
		BrowserReplicant replicant(holder->Bounds());
		BMessage archive;
		replicant.Archive(&archive);
		return kit_view_drop_message(holder, &archive, BPoint(0, 0)) == B_OK;
	}

	desktop::CloseRequest fClose;
};

// What the browser replicant in the view last opened.
struct ReplicantState {
	bool present = false;
	std::string url;
	status_t status = B_ERROR;
	int64 size = 0;
	int32 pageHeight = 0;
	float pageViewHeight = 0;
	bool notice = false; // the view shows that it cannot show the part
};

// The window that shows the part, and the view in it. However showing ends,
// the view is deleted (and with it its content file) and the window closed.
class PartWindow {
public:
	PartWindow(OrvetAddOnView* view, BView* strip, const Options& options)
		: fView(view), fStrip(strip),
		  fWindow(
			  new HostWindow(BRect(100, 100, 100 + options.width - 1, 100 + options.height - 1)))
	{
		fWindow->SetPulseRate(0);
		// A picture is made in memory, not on the screen.
		if (!options.png.empty())
			kit_window_keep_in_memory(fWindow);
		fWindow->Show();
	}

	~PartWindow()
	{
		DeleteView();
		if (!fAdded)
			delete fStrip; // the window deletes it with itself otherwise
		if (fWindow->Lock())
			fWindow->Quit();
	}

	bool AddView(bool* dropped)
	{
		BMessage reply;
		if (!Ask(kAddView, &reply))
			return false;
		fAdded = true;
		*dropped = false;
		reply.FindBool("dropped", dropped);
		return true;
	}

	bool GetReplicantState(ReplicantState* state)
	{
		BMessage reply;
		if (!Ask(kReplicantState, &reply))
			return false;
		reply.FindBool("notice", &state->notice);
		const char* url;
		state->present = reply.FindString("url", &url) == B_OK;
		if (state->present) {
			state->url = url;
			reply.FindInt32("status", &state->status);
			reply.FindInt64("size", &state->size);
			reply.FindInt32("page height", &state->pageHeight);
			reply.FindFloat("page view height", &state->pageViewHeight);
		}
		return true;
	}

	void Pulse() { kit_window_pulse(fWindow); }

	bool OnScreen() const { return kit_window_on_screen(fWindow); }

	// The user reads the part: the page gets the keys, the window pulses
	// as a mail client's does, until the user closes it.
	void Read(const std::string& title)
	{
		if (fWindow->Lock()) {
			fWindow->SetTitle(title.c_str());
			desktop::focus_page(fView);
			fWindow->SetPulseRate(500000);
			fWindow->Unlock();
		}
		desktop::set_reading(&fWindow->Close());
		fWindow->Close().Wait();
		desktop::set_reading(NULL);
	}

	BWindow* Window() const { return fWindow; }
	BRect Bounds() const { return fWindow->Bounds(); }

	void Resize(float width, float height)
	{
		if (fWindow->Lock()) {
			fWindow->ResizeTo(width - 1, height - 1);
			fWindow->Unlock();
		}
		kit_window_sync(fWindow);
	}

	status_t WritePng(const char* path)
	{
		if (!fWindow->Lock())
			return B_ERROR;
		fWindow->UpdateIfNeeded();
		bool picture = strcmp(path, "-") == 0 && sPictureOutput >= 0;
		if (picture) {
			fflush(stdout);
			dup2(sPictureOutput, STDOUT_FILENO);
		}
		status_t status = kit_window_write_png(fWindow, path);
		if (picture) {
			fflush(stdout);
			clearerr(stdout); // a failed picture is reported by its status
			dup2(STDERR_FILENO, STDOUT_FILENO);
		}
		fWindow->Unlock();
		return status;
	}

	// In the window's thread once the view is in it; should the window not
	// answer, under its lock, which is what the view's hooks run under.
	bool DeleteView()
	{
		if (fView == NULL)
			return true;
		BMessage reply;
		bool answered = fAdded && Ask(kDeleteView, &reply);
		if (!answered && fWindow->Lock()) {
			if (fAdded)
				fView->RemoveSelf();
			delete fView;
			fWindow->Unlock();
		}
		fView = NULL;
		return answered || !fAdded;
	}

private:
	bool Ask(uint32 what, BMessage* reply)
	{
		BMessage message(what);
		message.AddPointer("view", fView);
		if (what == kAddView)
			message.AddPointer("strip", fStrip);
		status_t status = BMessenger(fWindow).SendMessage(&message, reply);
		if (status == B_OK && reply->what == kWindowReply)
			return true;
		fprintf(stderr, "%s: the window did not answer (%s)\n", kProgram,
			status == B_OK ? "a reply of another kind" : kit_status_text(status));
		return false;
	}

	OrvetAddOnView* fView;
	BView* fStrip;
	HostWindow* fWindow;
	bool fAdded = false;
};

void usage(FILE* out)
{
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
		"is made in memory and the program ends once it has shown the part.\n\n"
		"  --image PATH        the add-on image (default: HTMLView beside this program,\n"
		"                      else in the kit's add-ons folder of its installed tree)\n"
		"  --png FILE          write the window as a PNG picture (- for standard output;\n"
		"                      the report then goes to standard error)\n"
		"  --size WxH          the window's size (default 640x480)\n"
		"  --resize WxH        the size it is resized to once (default 720x520)\n"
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

bool parse_size(const char* text, float* width, float* height)
{
	int w, h;
	char end;
	if (sscanf(text, "%dx%d%c", &w, &h, &end) != 2 || w < 40 || h < 40 || w > 8192 || h > 8192)
		return false;
	*width = w;
	*height = h;
	return true;
}

// What is wrong with the command line, or nothing.
std::string parse_options(int argc, char** argv, Options* options)
{
	struct Valued {
		const char* name;
		std::string* value;
	} valued[] = {{"--image", &options->image}, {"--png", &options->png},
		{"--language", &options->language}, {"--type", &options->type}};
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
		if (arg == "--help" || arg == "-h") {
			options->help = true;
			continue;
		}
		if (arg == "--version") {
			options->version = true;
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
			unsigned long long number = i + 1 < argc && argv[i + 1][0] >= '0'
					&& argv[i + 1][0] <= '9'
				? strtoull(argv[i + 1], &end, 10)
				: 0;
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
				options->pngGiven = options->pngGiven || option.value == &options->png;
				known = true;
			}
		}
		if (known)
			continue;
		if (arg != "-" && (arg.empty() || arg[0] == '-'))
			return "unknown option " + arg;
		std::string wrong = take_part(arg);
		if (!wrong.empty())
			return wrong;
	}
	if (options->pngGiven && options->png.empty())
		return "--png needs a file name";
	if (options->rememberLanguage && options->language.empty())
		return "--remember needs --language NAME";
	if (options->list && options->message != 0)
		return "--list or --message N, not both";
	if (options->help || options->version || !options->part.empty())
		return "";
	return "no part given";
}

// The image beside the host (the build tree), else in the kit's add-ons
// folder of the tree the host is installed in.
std::string default_image_path(const char* argv0)
{
	char self[4096];
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	std::string path = length > 0 ? std::string(self, length) : std::string(argv0);
	size_t slash = path.rfind('/');
	std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
	std::string beside = folder + "/HTMLView";
	if (access(beside.c_str(), F_OK) == 0)
		return beside;
	return folder + "/" KIT_ADDONS_FROM_BIN "/HTMLView";
}

void print_identity(const OrvetImageFunctions& image, const Options& options)
{
	printf("image: %s\n", options.image.c_str());
	printf("name: %s\n", image.addon_IDName());
	printf("description: %s\n", image.addon_IDInfo());
	printf("author: %s\n", image.addon_IDAuthor());
	printf("version: %d\n", (int)image.addon_IDVersion());
	printf("menu: %s\n", hostreport::printable(image.addon_MenuName()).c_str());
	printf("configurable: %s\n", image.addon_CanConfigure() ? "yes" : "no");
	printf("notice: %s\n", image.addon_IDNotice());
}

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

void print_languages(const OrvetImageFunctions& image)
{
	uint16 languages = image.lang_count();
	printf("languages:");
	for (uint16 i = 0; i < languages; i++) {
		char name[512];
		uint32 id;
		image.lang_info(i, name, &id, NULL);
		printf(" %s (%u)%s", name, (unsigned)id, i + 1 < languages ? "," : "");
	}
	printf("\n");
}

// The catalogue matches names exactly, letter case included; a name it
// does not list would leave the language as it was without a word.
bool known_language(const OrvetImageFunctions& image, const std::string& name)
{
	std::vector<std::string> names = language_names(image);
	std::string list;
	for (const std::string& known : names) {
		if (known == name)
			return true;
		list += (list.empty() ? "" : ", ") + known;
	}
	fprintf(stderr, "%s: no language %s; the languages are: %s\n", kProgram, name.c_str(),
		list.empty() ? "none (no language file)" : list.c_str());
	return false;
}

// The choice is the user's and is recorded on the language file the lookup
// finds first: one in the common settings (an installed kit's, not the
// user's to change) is first copied into the user's own settings folder.
bool make_language_file_the_users(const OrvetImageFunctions& image)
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
	return toolio::read_input(kProgram, found.Path(), kPartLimit, &bytes)
		&& toolio::write_output(kProgram, ownPath.c_str(), bytes.data(), bytes.size());
}

bool switch_language(const OrvetImageFunctions& image, const Options& options)
{
	if (!known_language(image, options.language))
		return false;
	image.addon_SetLanguage(NULL, options.language.c_str());
	if (options.rememberLanguage && !make_language_file_the_users(image))
		return false;
	status_t remembered = options.rememberLanguage
		? image.lang_set_current_language(options.language.c_str())
		: B_OK;
	if (remembered != B_OK) {
		fprintf(stderr, "%s: cannot record the language in %s: %s\n", kProgram, kLanguageFileName,
			kit_status_text(remembered));
		return false;
	}
	printf("notice in %s: %s\n", options.language.c_str(), image.addon_IDNotice());
	return true;
}

bool accepts_type(const OrvetImageFunctions& image, const std::string& type)
{
	int32 value = 0;
	bool accepted = image.addon_CanCreateBView(NULL, type.c_str(), NULL, NULL, &value);
	std::string shown = hostreport::printable(type);
	printf("accepts %s: %s (value %d)\n", shown.c_str(), accepted ? "yes" : "no", (int)value);
	if (!accepted)
		fprintf(stderr, "%s: the add-on does not show parts of the type %s\n", kProgram,
			shown.c_str());
	return accepted;
}

// Puts the view into a window, pulses it so that the view points the
// replicant at its content file, resizes it once, writes the picture and
// deletes the view.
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
	printf("full page: %dx%d\n", (int)(bounds.Width() + 1), (int)height);
}

int show_part(OrvetAddOnView* view, BView* strip, const OrvetImageFunctions& image,
	const Options& options, const std::string& title)
{
	PartWindow window(view, strip, options);
	printf("parts: %d, type %s, file name %s\n", (int)view->CountParts(),
		hostreport::printable(view->MimeType(0)).c_str(),
		hostreport::printable(view->FileName(0)).c_str());
	add_title_strip(window.Window(), view->FileName(0), image.utils_TextRect);

	BPath statePath;
	image.utils_find_settings_file(&statePath, kStateFileName);
	printf("state file: %s\n", statePath.Path());

	bool dropped;
	if (!window.AddView(&dropped))
		return 1;
	if (dropped)
		printf("dropped a browser replicant into the view\n");

	window.Pulse();
	window.Pulse();
	ReplicantState replicant;
	if (!window.GetReplicantState(&replicant))
		return 1;
	if (replicant.present) {
		printf("replicant opened: %s (%s, %lld bytes)\n", replicant.url.c_str(),
			replicant.status == B_OK ? "read" : "not read", (long long)replicant.size);
	} else
		printf("replicant opened: nothing (no browser replicant in the shelf)\n");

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
		status_t written = window.WritePng(options.png.c_str());
		if (written != B_OK) {
			fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, options.png.c_str(),
				kit_status_text(written));
			return 1;
		}
		printf("png: %s\n", options.png.c_str());
	}

	const std::string& url = replicant.url;
	std::string contentPath = url.compare(0, 7, "file://") == 0 ? url.substr(7) : "";
	if (!window.DeleteView())
		return 1;
	// What the view's own removal did: another host may have taken the name since.
	if (!contentPath.empty())
		printf("content file removed: %s\n",
			kit_private_file_removed(contentPath.c_str()) == B_OK ? "yes" : "no");
	if (replicant.notice) {
		fprintf(stderr, "%s: the part cannot be shown: the view could not write its content file\n",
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
	printf("message: from %s, subject %s\n", hostreport::printable(headers->from).c_str(),
		hostreport::printable(headers->subject).c_str());
	return true;
}

int run(const Options& options)
{
	mailbox::Mailbox box;
	if (!box.Open(kProgram, options.part, kPartLimit))
		return 1;
	if (options.list)
		return box.List(stdout) ? 0 : 1;
	bool fromMailbox = box.IsFolderOrMbox() || options.message != 0;
	std::vector<char> input;
	size_t number = options.message != 0 ? options.message : 1;
	if (!fromMailbox)
		input.swap(box.Bytes());
	else if (!box.Take(number, &input))
		return 1;

	Image loaded;
	if (!loaded.Load(options.image))
		return 1;
	const OrvetImageFunctions& image = loaded.Functions();
	// The user's recorded choice, as the catalogue keeps it.
	image.lang_load_current();
	print_identity(image, options);
	print_languages(image);
	if (!options.language.empty() && !switch_language(image, options))
		return 1;

	if (box.IsFolderOrMbox())
		printf("message %zu of %zu\n", number, box.Count());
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

	std::unique_ptr<HeaderStrip> strip(
		message ? new HeaderStrip(options.width, headers, image.utils_TextRect) : NULL);
	float top = strip != NULL ? strip->Frame().bottom + 1 : kTitleStripHeight;
	BRect frame(0, top, options.width - 1, options.height - 1);
	std::string fileName = part.fileName.empty() ? options.part : part.fileName;
	OrvetAddOnView* view = image.addon_CreateBView(NULL, NULL, NULL, NULL, frame, "",
		part.bytes.data(), (int32)part.bytes.size(), fileName.c_str(), NULL, NULL, "");
	if (view == NULL) {
		fprintf(stderr, "%s: the add-on made no view for the part\n", kProgram);
		return 1;
	}
	// The window manager fits the title to the window.
	std::string title = headers.subject;
	if (title.empty())
		title = fileName.substr(fileName.rfind('/') + 1);
	return show_part(view, strip.release(), image, options, title);
}

} // namespace

int main(int argc, char** argv)
{
	desktop::watch_signals();
	Options options;
	std::string wrong = parse_options(argc, argv, &options);
	if (!wrong.empty())
		return toolio::usage_error(kProgram, wrong);
	if (options.help || options.version) {
		if (options.help)
			usage(stdout);
		else
			toolio::print_version(kProgram);
		return toolio::finish(kProgram, 0);
	}
	if (options.image.empty())
		options.image = default_image_path(argv[0]);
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
