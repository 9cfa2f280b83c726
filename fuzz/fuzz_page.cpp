// Arbitrary bytes as the content file that the browser stand-in opens: the
// page is decoded, bounded, laid out and painted in a window, and must
// never crash, overrun, hang or leak. Its height is what the layout says.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <Window.h>
#include <kit/BrowserReplicant.h>

namespace {

// The content file's folder, removed when the fuzzer ends.
char sFolder[] = "/tmp/fuzz-page.XXXXXX";

void remove_folder()
{
	unlink((std::string(sFolder) + "/page.html").c_str());
	rmdir(sFolder);
}

struct Page {
	BWindow* window;
	BrowserReplicant* replicant;
	std::string path;
	std::string url;

	Page()
	{
		if (mkdtemp(sFolder) == NULL)
			abort();
		atexit(remove_folder);
		path = std::string(sFolder) + "/page.html";
		url = "file://" + path;
		window = new BWindow(BRect(0, 0, 319, 239), "page", B_TITLED_WINDOW, 0);
		window->SetPulseRate(0);
		replicant = new BrowserReplicant(BRect(0, 0, 319, 239));
		window->AddChild(replicant);
		window->Show();
	}
};

} // namespace

// fontconfig loses a block while it reads its configuration: its leak.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static Page page;
	FILE* file = fopen(page.path.c_str(), "wb");
	if (file == NULL || fwrite(data, 1, size, file) != size || fclose(file) != 0)
		abort();
	if (!page.window->Lock())
		abort();
	if (page.replicant->OpenURL(page.url.c_str()) != B_OK)
		abort();
	page.window->UpdateIfNeeded();
	// Half as wide, laid out again.
	page.replicant->ResizeTo(159, 239);
	page.window->UpdateIfNeeded();
	page.replicant->ResizeTo(319, 239);
	if (page.replicant->PageHeight() < 0)
		abort();
	page.window->Unlock();
	return 0;
}
