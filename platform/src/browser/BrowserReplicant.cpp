#include <kit/BrowserReplicant.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include <Archivable.h>
#include <Message.h>

#include "interface/ArchiveClass.h"
#include "browser/PageBar.h"
#include "browser/PageFile.h"
#include "browser/PageView.h"

namespace {

const char* kPageViewName = "HTMLAreaView";
const float kToolbarHeight = kit::PageBar::kHeight;
const size_t kMaxPageSize = 64 * 1024 * 1024;
const size_t kMaxPathLength = 4096;

// "file://" URLs name a local file literally: what follows the authority
// is the path, blanks and parentheses included, nothing unescaped.
status_t parse_file_url(const char* url, std::string* path)
{
	if (url == NULL)
		return B_BAD_VALUE;
	const char* colon = strchr(url, ':');
	if (colon == NULL || colon == url)
		return B_BAD_VALUE;
	for (const char* c = url; c < colon; c++) {
		bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
		bool other = (*c >= '0' && *c <= '9') || *c == '+' || *c == '-' || *c == '.';
		if (!letter && !(c > url && other))
			return B_BAD_VALUE;
	}
	if (colon - url != 4 || strncasecmp(url, "file", 4) != 0)
		return B_UNSUPPORTED;
	const char* rest = colon + 1;
	if (strncmp(rest, "//", 2) != 0)
		return B_BAD_VALUE;
	rest += 2;
	if (strncasecmp(rest, "localhost/", 10) == 0)
		rest += 9;
	if (rest[0] != '/')
		return B_BAD_VALUE; // another host, or a relative path
	if (strlen(rest) > kMaxPathLength)
		return B_NAME_TOO_LONG;
	path->assign(rest);
	return B_OK;
}

// The URL comes from a message anyone may send: the file is opened without
// following a link and without waiting for a FIFO's writer, and only a
// regular file is read, as the page's text.
status_t read_page(const std::string& path, std::string* text, size_t* size)
{
	*size = 0;
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
	if (fd < 0)
		return kit_status_from_errno(errno);
	struct stat info;
	status_t status = B_OK;
	if (fstat(fd, &info) != 0)
		status = kit_status_from_errno(errno);
	else if (S_ISDIR(info.st_mode))
		status = B_IS_A_DIRECTORY;
	else if (!S_ISREG(info.st_mode))
		status = B_BAD_TYPE;
	else if (info.st_size > (off_t)kMaxPageSize)
		status = B_NO_MEMORY;
	if (status == B_OK)
		status = kit::PageFile::Read(fd, (size_t)info.st_size, text, size);
	close(fd);
	return status;
}

} // namespace

class BrowserReplicantData {
public:
	explicit BrowserReplicantData(BView* view) : bar(view) {}

	kit::PageBar bar; // window's thread only
	mutable std::mutex lock;
	std::string url;
	status_t status = B_NO_INIT;
	int32 openCount = 0;
	size_t loadedSize = 0;
};

static kit::PageView* add_page_view(BrowserReplicant* replicant)
{
	// An archive that carried its children brings a page view of another
	// class; the replicant's own takes its place.
	for (int32 i = 0; BView* child = replicant->ChildAt(i);) {
		if (child->Name() != NULL && strcmp(child->Name(), kPageViewName) == 0) {
			replicant->RemoveChild(child);
			delete child;
		} else
			i++;
	}
	BRect bounds = replicant->Bounds();
	kit::PageView* page = new kit::PageView(BRect(0, kToolbarHeight, bounds.right, bounds.bottom),
		kPageViewName);
	replicant->AddChild(page);
	return page;
}

BrowserReplicant::BrowserReplicant(BRect frame)
	: BView(frame, KIT_BROWSER_REPLICANT_CLASS, B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS),
	  fBrowserData(new BrowserReplicantData(this))
{
	SetViewColor(216, 216, 216);
	fPage = add_page_view(this);
	fPage->SetBar(&fBrowserData->bar);
}

BrowserReplicant::BrowserReplicant(BMessage* archive)
	: BView(archive), fBrowserData(new BrowserReplicantData(this))
{
	fPage = add_page_view(this);
	fPage->SetBar(&fBrowserData->bar);
}

BrowserReplicant::~BrowserReplicant()
{
	// The page view, a child, goes after this: it keeps no bar.
	fPage->SetBar(NULL);
	delete fBrowserData;
}

BArchivable* BrowserReplicant::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, KIT_BROWSER_REPLICANT_CLASS))
		return NULL;
	return new BrowserReplicant(archive);
}

namespace {

// The class is known by name as soon as the browser's library is loaded:
// the shelf instantiates it from an archive, and only those who load this
// library (the image, the host) need it.
struct Registrar {
	Registrar()
	{
		register_instantiation_func(KIT_BROWSER_REPLICANT_CLASS, BrowserReplicant::Instantiate);
	}
};

Registrar sRegistrar;

} // namespace

status_t BrowserReplicant::Archive(BMessage* into, bool /*deep*/) const
{
	// The page view is made again by the constructor.
	status_t status = BView::Archive(into, false);
	if (status == B_OK)
		status = kit::archive_add_class(into, KIT_BROWSER_REPLICANT_CLASS);
	return status;
}

void BrowserReplicant::MessageReceived(BMessage* message)
{
	if (message->what != KIT_OPEN_URL) {
		BView::MessageReceived(message);
		return;
	}
	const char* url = NULL;
	if (message->FindString("be:url", &url) != B_OK) {
		fPage->SetPage(NULL, 0);
		std::lock_guard<std::mutex> guard(fBrowserData->lock);
		fBrowserData->url.clear();
		fBrowserData->loadedSize = 0;
		fBrowserData->status = B_BAD_VALUE;
		fBrowserData->openCount++;
		return;
	}
	OpenURL(url);
}

void BrowserReplicant::AttachedToWindow()
{
	BView::AttachedToWindow();
}

void BrowserReplicant::Draw(BRect updateRect)
{
	BView::Draw(updateRect);
	fBrowserData->bar.Draw(updateRect);
}

status_t BrowserReplicant::OpenURL(const char* url)
{
	std::string path;
	status_t status = parse_file_url(url, &path);
	std::string text;
	size_t size = 0;
	if (status == B_OK)
		status = read_page(path, &text, &size);
	if (status != B_OK)
		text.clear();

	fPage->SetText(&text);

	std::lock_guard<std::mutex> guard(fBrowserData->lock);
	fBrowserData->url = url != NULL ? url : "";
	fBrowserData->status = status;
	fBrowserData->openCount++;
	fBrowserData->loadedSize = status == B_OK ? size : 0;
	return status;
}

void BrowserReplicant::GetLastURL(char* buffer, size_t size) const
{
	if (buffer == NULL || size == 0)
		return;
	std::lock_guard<std::mutex> guard(fBrowserData->lock);
	size_t length = fBrowserData->url.size();
	if (length > size - 1)
		length = size - 1;
	memcpy(buffer, fBrowserData->url.data(), length);
	buffer[length] = '\0';
}

status_t BrowserReplicant::LastStatus() const
{
	std::lock_guard<std::mutex> guard(fBrowserData->lock);
	return fBrowserData->status;
}

int32 BrowserReplicant::OpenCount() const
{
	std::lock_guard<std::mutex> guard(fBrowserData->lock);
	return fBrowserData->openCount;
}

size_t BrowserReplicant::LoadedSize() const
{
	std::lock_guard<std::mutex> guard(fBrowserData->lock);
	return fBrowserData->loadedSize;
}

int32 BrowserReplicant::PageHeight() const
{
	return fPage->PageHeight();
}

int32 BrowserReplicant::LayoutCount() const
{
	return fPage->LayoutCount();
}

float BrowserReplicant::ScrollOffset() const
{
	return fPage->ScrollOffset();
}

int32 BrowserReplicant::PageWidth() const
{
	return fPage->PageWidth();
}

float BrowserReplicant::HorizontalScrollOffset() const
{
	return fPage->HorizontalScrollOffset();
}

bool BrowserReplicant::PageCut() const
{
	return fPage->Limit() != kit::PageBudget::kWhole;
}

bool BrowserReplicant::PageTooLarge() const
{
	return fPage->Limit() == kit::PageBudget::kNoMemory;
}
