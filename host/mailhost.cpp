// A small mail host: it does with the HTML view add-on what the mail client
// does. It opens the image by path, finds the entry points by name, asks
// about the part's type, has the add-on build a view for an HTML part, puts
// the view into a window, lets the window drive it, and writes the window
// out as a PNG picture.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <Message.h>
#include <Messenger.h>
#include <Path.h>
#include <View.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Observe.h>

#include "htmlview/OrvetAddOnView.h"

namespace {

enum {
	kAddView = 'hADD',
	kDeleteView = 'hDEL',
	kReplicantState = 'hURL',
};

struct EntryPoints {
	bool (*CanConfigure)();
	OrvetAddOnView* (*CreateBView)(void*, void*, void*, void*, BRect, const char*, void*, int32,
		const char*, void*, void*, const char*);
	bool (*CanCreateBView)(void*, const char*, void*, void*, int32*);
	char* (*MenuName)();
	const char* (*IDInfo)();
	const char* (*IDNotice)();
	const char* (*IDAuthor)();
	const char* (*IDName)();
	int32 (*IDVersion)();
	void (*SetLanguage)(void*, const char*);
	void (*DeInitialize)();
	int (*Initialize)();
};

// The library functions keep their C++ types; a host that loads the image at
// run time binds to them by their linkage names.
struct LibraryFunctions {
	uint16 (*lang_count)();
	void (*lang_info)(uint16, char*, uint32*, char*);
	void (*lang_set_current_language)(const char*);
	bool (*utils_find_settings_file)(BPath*, const char*);
};

struct Options {
	std::string image;
	std::string png;
	std::string language;
	bool rememberLanguage = false;
	std::string type = "text/html";
	float width = 640;
	float height = 480;
	float resizedWidth = 720;
	float resizedHeight = 520;
	std::string part;
};

template <typename Function> bool find_symbol(void* image, const char* name, Function* function)
{
	*function = reinterpret_cast<Function>(dlsym(image, name));
	if (*function == NULL) {
		fprintf(stderr, "mailhost: the image has no entry point %s\n", name);
		return false;
	}
	return true;
}

bool find_entry_points(void* image, EntryPoints* entry, LibraryFunctions* library)
{
	return find_symbol(image, "addon_CanConfigure", &entry->CanConfigure)
		&& find_symbol(image, "addon_CreateBView", &entry->CreateBView)
		&& find_symbol(image, "addon_CanCreateBView", &entry->CanCreateBView)
		&& find_symbol(image, "addon_MenuName", &entry->MenuName)
		&& find_symbol(image, "addon_IDInfo", &entry->IDInfo)
		&& find_symbol(image, "addon_IDNotice", &entry->IDNotice)
		&& find_symbol(image, "addon_IDAuthor", &entry->IDAuthor)
		&& find_symbol(image, "addon_IDName", &entry->IDName)
		&& find_symbol(image, "addon_IDVersion", &entry->IDVersion)
		&& find_symbol(image, "addon_SetLanguage", &entry->SetLanguage)
		&& find_symbol(image, "addon_DeInitialize", &entry->DeInitialize)
		&& find_symbol(image, "addon_Initialize", &entry->Initialize)
		&& find_symbol(image, "_Z10lang_countv", &library->lang_count)
		&& find_symbol(image, "_Z9lang_infotPcPjS_", &library->lang_info)
		&& find_symbol(image, "_Z25lang_set_current_languagePKc",
			&library->lang_set_current_language)
		&& find_symbol(image, "_Z24utils_find_settings_fileP5BPathPKc",
			&library->utils_find_settings_file);
}

std::string printable(const char* text)
{
	std::string result;
	for (const unsigned char* p = (const unsigned char*)text; *p != '\0'; p++) {
		if (*p < 0x20) {
			char escaped[8];
			snprintf(escaped, sizeof(escaped), "\\x%02x", *p);
			result += escaped;
		} else
			result += (char)*p;
	}
	return result;
}

bool read_file(const std::string& path, std::vector<char>* bytes)
{
	FILE* file = fopen(path.c_str(), "rb");
	if (file == NULL)
		return false;
	char buffer[65536];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
		bytes->insert(bytes->end(), buffer, buffer + got);
	bool ok = !ferror(file);
	fclose(file);
	return ok;
}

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

// The host's window: views are added, queried and deleted in the window's
// own thread, so that every hook of the add-on's view runs there.
class HostWindow : public BWindow {
public:
	HostWindow(BRect frame) : BWindow(frame, "Mail", B_DOCUMENT_WINDOW, 0) {}

	virtual void MessageReceived(BMessage* message)
	{
		void* pointer = NULL;
		message->FindPointer("view", &pointer);
		BView* view = static_cast<BView*>(pointer);
		BMessage reply('hRPL');

		switch (message->what) {
		case kAddView: {
			AddChild(view);
			// A first run has an empty shelf: the user drops a browser
			// replicant into the view's holder.
			BView* holder = view->FindView("holder");
			bool dropped = false;
			if (holder != NULL && holder->CountChildren() == 0) {
				BrowserReplicant replicant(holder->Bounds());
				BMessage archive;
				replicant.Archive(&archive);
				dropped = kit_view_drop_message(holder, &archive, BPoint(0, 0)) == B_OK;
			}
			reply.AddBool("dropped", dropped);
			break;
		}
		case kReplicantState: {
			if (BrowserReplicant* replicant = find_replicant(view)) {
				char url[2048];
				replicant->GetLastURL(url, sizeof(url));
				reply.AddString("url", url);
				reply.AddInt32("status", replicant->LastStatus());
				reply.AddInt64("size", (int64)replicant->LoadedSize());
			}
			break;
		}
		case kDeleteView:
			delete view;
			break;
		default:
			BWindow::MessageReceived(message);
			return;
		}
		message->SendReply(&reply);
	}
};

bool ask_window(BWindow* window, uint32 what, BView* view, BMessage* reply)
{
	BMessage message(what);
	message.AddPointer("view", view);
	return BMessenger(window).SendMessage(&message, reply) == B_OK;
}

void usage(FILE* out)
{
	fprintf(out,
		"usage: mailhost [options] PART.html\n"
		"Loads the HTML view add-on and shows the HTML part in a window.\n\n"
		"  --image PATH        the add-on image (default: HTMLView beside this program)\n"
		"  --png FILE          write the window as a PNG picture\n"
		"  --size WxH          the window's size (default 640x480)\n"
		"  --resize WxH        the size it is resized to once (default 720x520)\n"
		"  --language NAME     switch the add-on's language\n"
		"  --remember          with --language: record the choice in the language file\n"
		"  --type MIME         the part's type to ask about (default text/html)\n");
}

bool parse_size(const char* text, float* width, float* height)
{
	int w, h;
	if (sscanf(text, "%dx%d", &w, &h) != 2 || w < 40 || h < 40 || w > 8192 || h > 8192)
		return false;
	*width = w;
	*height = h;
	return true;
}

bool parse_options(int argc, char** argv, Options* options)
{
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		bool hasValue = i + 1 < argc;
		if (arg == "--help" || arg == "-h") {
			usage(stdout);
			exit(0);
		} else if (arg == "--image" && hasValue)
			options->image = argv[++i];
		else if (arg == "--png" && hasValue)
			options->png = argv[++i];
		else if (arg == "--language" && hasValue)
			options->language = argv[++i];
		else if (arg == "--remember")
			options->rememberLanguage = true;
		else if (arg == "--type" && hasValue)
			options->type = argv[++i];
		else if (arg == "--size" && hasValue) {
			if (!parse_size(argv[++i], &options->width, &options->height))
				return false;
		} else if (arg == "--resize" && hasValue) {
			if (!parse_size(argv[++i], &options->resizedWidth, &options->resizedHeight))
				return false;
		} else if (!arg.empty() && arg[0] != '-' && options->part.empty())
			options->part = arg;
		else
			return false;
	}
	return !options->part.empty();
}

std::string default_image_path(const char* argv0)
{
	char self[4096];
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	std::string path = length > 0 ? std::string(self, length) : std::string(argv0);
	size_t slash = path.rfind('/');
	return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/HTMLView";
}

} // namespace

int main(int argc, char** argv)
{
	Options options;
	if (!parse_options(argc, argv, &options)) {
		usage(stderr);
		return 2;
	}
	if (options.image.empty())
		options.image = default_image_path(argv[0]);

	std::vector<char> part;
	if (!read_file(options.part, &part)) {
		fprintf(stderr, "mailhost: cannot read %s\n", options.part.c_str());
		return 1;
	}

	void* image = dlopen(options.image.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (image == NULL) {
		fprintf(stderr, "mailhost: cannot load %s: %s\n", options.image.c_str(), dlerror());
		return 1;
	}
	EntryPoints addon;
	LibraryFunctions library;
	if (!find_entry_points(image, &addon, &library))
		return 1;

	addon.Initialize();
	printf("image: %s\n", options.image.c_str());
	printf("name: %s\n", addon.IDName());
	printf("description: %s\n", addon.IDInfo());
	printf("author: %s\n", addon.IDAuthor());
	printf("version: %d\n", (int)addon.IDVersion());
	printf("menu: %s\n", printable(addon.MenuName()).c_str());
	printf("configurable: %s\n", addon.CanConfigure() ? "yes" : "no");
	printf("notice: %s\n", addon.IDNotice());

	uint16 languages = library.lang_count();
	printf("languages:");
	for (uint16 i = 0; i < languages; i++) {
		char name[512];
		uint32 id;
		library.lang_info(i, name, &id, NULL);
		printf(" %s (%u)%s", name, (unsigned)id, i + 1 < languages ? "," : "");
	}
	printf("\n");
	if (!options.language.empty()) {
		addon.SetLanguage(NULL, options.language.c_str());
		if (options.rememberLanguage)
			library.lang_set_current_language(options.language.c_str());
		printf("notice in %s: %s\n", options.language.c_str(), addon.IDNotice());
	}

	int32 value = 0;
	bool accepted = addon.CanCreateBView(NULL, options.type.c_str(), NULL, NULL, &value);
	printf("accepts %s: %s (value %d)\n", options.type.c_str(), accepted ? "yes" : "no",
		(int)value);
	if (!accepted) {
		addon.DeInitialize();
		return 1;
	}

	BRect frame(0, 0, options.width - 1, options.height - 1);
	OrvetAddOnView* view = addon.CreateBView(NULL, NULL, NULL, NULL, frame, "", part.data(),
		(int32)part.size(), options.part.c_str(), NULL, NULL, "");
	printf("parts: %d, type %s, file name %s\n", (int)view->CountParts(), view->MimeType(0),
		view->FileName(0));

	BPath statePath;
	library.utils_find_settings_file(&statePath, "OrvetHTMLAddonData");
	printf("state file: %s\n", statePath.Path());

	HostWindow* window = new HostWindow(
		BRect(100, 100, 100 + options.width - 1, 100 + options.height - 1));
	window->SetPulseRate(0);
	window->Show();

	BMessage reply;
	ask_window(window, kAddView, view, &reply);
	if (reply.HasBool("dropped") && reply.FindBool("dropped", &accepted) == B_OK && accepted)
		printf("dropped a browser replicant into the view\n");

	kit_window_pulse(window);
	kit_window_pulse(window);
	reply.MakeEmpty();
	ask_window(window, kReplicantState, view, &reply);
	const char* url = NULL;
	int32 status = B_ERROR;
	int64 size = 0;
	if (reply.FindString("url", &url) == B_OK) {
		reply.FindInt32("status", &status);
		reply.FindInt64("size", &size);
		printf("replicant opened: %s (%s, %lld bytes)\n", url, status == B_OK ? "read" : "not read",
			(long long)size);
	} else
		printf("replicant opened: nothing (no browser replicant in the shelf)\n");

	if (window->Lock()) {
		window->ResizeTo(options.resizedWidth - 1, options.resizedHeight - 1);
		window->Unlock();
	}
	kit_window_sync(window);
	kit_window_pulse(window);

	if (!options.png.empty() && window->Lock()) {
		window->UpdateIfNeeded();
		status_t written = kit_window_write_png(window, options.png.c_str());
		window->Unlock();
		if (written != B_OK) {
			fprintf(stderr, "mailhost: cannot write %s\n", options.png.c_str());
			return 1;
		}
		printf("png: %s\n", options.png.c_str());
	}

	std::string contentPath = url != NULL && strncmp(url, "file://", 7) == 0 ? url + 7 : "";
	ask_window(window, kDeleteView, view, &reply);
	if (!contentPath.empty())
		printf("content file removed: %s\n", access(contentPath.c_str(), F_OK) != 0 ? "yes" : "no");

	if (window->Lock())
		window->Quit();
	addon.DeInitialize();
	dlclose(image);
	return 0;
}
