// Construction, the content files, the part queries and the hooks that keep
// the hosted browser replicant in step with the view.
#include "htmlview/HTMLView.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>
#include <Errors.h>
#include <File.h>
#include <Message.h>
#include <Messenger.h>
#include <Path.h>
#include <Shelf.h>
#include <kit/PrivateFiles.h>

#include "htmlview/NoticeView.h"
#include "utils/copy_bounded.h"
#include "utils/file_names.h"
#include "utils/settings.h"
#include "utils/sunken_box.h"

static const char kPlaceholderText[] = "<HTML>Loading HTML...</HTML>";
static const char* kPageViewName = "HTMLAreaView";
static const uint32 kOpenURL = 'NPOP';
static const char* kNoticeText = "This part cannot be shown.";
static const uint32 kHolderFlags = B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS | B_NAVIGABLE;
// "file://", a path of at most 256 bytes, and the terminator.
static const size_t kURLBufferSize = 264;
static const size_t kMaxURLPath = kURLBufferSize - 7 - 1;
// Tries at taking a content-file name that another process took in the
// moment between the choice and the creation.
static const int kContentFileAttempts = 100;

// "/tmp" is shared: the files there are opened without following a link
// that someone else may have put in their place, and without waiting for
// a FIFO.
static const uint32 kPlaceholderMode = B_READ_WRITE | B_CREATE_FILE | B_NO_TRAVERSE
	| B_REGULAR_FILE_ONLY;
// The content file holds a private message: it is created new and readable
// by its owner only.
static const uint32 kContentMode = B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS | B_NO_TRAVERSE
	| B_PRIVATE_FILE;

// The placeholder is written only into a regular file of this process's
// user with one link: a FIFO, a file of another user or a hard link to one,
// planted at the name, is left as it is.
static void write_placeholder()
{
	BFile placeholder(kPlaceholderPath, kPlaceholderMode);
	struct stat st;
	if (placeholder.GetStat(&st) != B_OK || st.st_uid != geteuid() || st.st_nlink != 1)
		return;
	placeholder.Write(kPlaceholderText, sizeof(kPlaceholderText) - 1);
	placeholder.SetSize(sizeof(kPlaceholderText) - 1);
}

HTMLView::HTMLView(void* data, const char* fileName, int32 length, const char*,
	const char* hostPath, BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: OrvetAddOnView(frame, name, resizingMode, flags | B_PULSE_NEEDED | B_FRAME_EVENTS, hostPath)
{
	BView::SetViewColor(make_color(216, 216, 216, 0));
	copy_bounded(fFileName, fileName, sizeof(fFileName));

	BRect holderFrame = Bounds();
	holderFrame.InsetBy(10, 10);

	fSaveShelfOnPulse = false;
	fPushURLOnPulse = false;

	fHolder = new BView(holderFrame, "holder", B_FOLLOW_ALL, kHolderFlags);
	fHolder->SetViewColor(make_color(216, 216, 216, 255));
	AddChild(fHolder, NULL);

	write_placeholder();

	fData = data;
	fDataLength = length;
	WriteContentFile();

	BPath statePath;
	bool found = utils_find_settings_file(&statePath, kStateFileName);
	BEntry stateEntry(statePath.Path(), false);
	if (!found) {
		printf("creating OrvetHTMLAddonData in settings folder!\n");
		fflush(stdout);
		fSaveShelfOnPulse = true;
		BFile created(&stateEntry, B_READ_ONLY | B_CREATE_FILE | B_REGULAR_FILE_ONLY);
	}

	// The shelf reads its stream to the end: a FIFO or a device there would
	// hang the view or feed it without end.
	fStateFile = new BFile(&stateEntry, B_READ_WRITE | B_REGULAR_FILE_ONLY);
	status_t stateStatus = fStateFile->InitCheck();
	if (stateStatus != B_OK) {
		fprintf(stderr, "HTMLView: cannot use the state file %s: %s\n", statePath.Path(),
			kit_status_text(stateStatus));
	}
	fShelf = new BShelf(static_cast<BPositionIO*>(fStateFile), fHolder, true, NULL);
	fStateFile->Seek(0, SEEK_SET);

	ReloadConfiguration();
	fLastWidth = 0.0;
	fLastHeight = 0.0;
}

// Keeps fContentPath only for a file this view created and wrote whole;
// otherwise the path is empty, so that neither the destructor nor the URL
// push ever touches a file of another view or another process. The file is
// held by the kit from its creation, so that no way out of the process
// leaves the message's text behind; a file that cannot be written is said
// on standard error, and the view shows its notice.
void HTMLView::WriteContentFile()
{
	status_t status = B_FILE_EXISTS;
	for (int attempt = 0; attempt < kContentFileAttempts && status == B_FILE_EXISTS; attempt++) {
		copy_bounded(fContentPath, kPlaceholderPath, sizeof(fContentPath));
		utils_unique_path(fContentPath);

		BFile content(fContentPath, kContentMode);
		status = content.InitCheck();
		if (status != B_OK)
			continue;
		kit_private_file_add(fContentPath);
		ssize_t written = fDataLength > 0 ? content.Write(fData, fDataLength) : 0;
		if (written == fDataLength)
			return;
		// A short or failed write (a full disk) would show a cut part as if whole.
		status = written < 0 ? (status_t)written : B_DEVICE_FULL;
		kit_private_file_remove(fContentPath);
	}
	fprintf(stderr, "HTMLView: cannot write the content file %s: %s\n", fContentPath,
		status == B_FILE_EXISTS ? "every name is taken" : kit_status_text(status));
	fContentPath[0] = '\0';
}
HTMLView::~HTMLView()
{
	fShelf->SetDirty(false);
	delete fShelf;
	delete fStateFile;
	if (fContentPath[0] != '\0')
		kit_private_file_remove(fContentPath);
}

void HTMLView::AttachedToWindow()
{
	BView::AttachedToWindow();
	ForceResizeReplicant();
	fPushURLOnPulse = true;
}

void HTMLView::Draw(BRect)
{
	BRect frame = Bounds();
	frame.InsetBy(8, 8);
	utils_DrawSunkenBox(this, frame);
}

void HTMLView::Pulse()
{
	if (fPushURLOnPulse) {
		if (fContentPath[0] != '\0')
			ForceNetPositiveToFilePath(fContentPath);
		else
			ShowNotice();
		fPushURLOnPulse = false;
	}

	BView::Pulse();

	if (fSaveShelfOnPulse) {
		fStateFile->Seek(0, SEEK_SET);
		fShelf->Save();
	}
}

void HTMLView::FrameResized(float newWidth, float newHeight)
{
	BRect bounds = Bounds();
	BView::FrameResized(newWidth, newHeight);

	if (fLastWidth < newWidth)
		Invalidate(BRect(fLastWidth - 16, bounds.top, bounds.right, bounds.bottom));
	else if (fLastWidth > newWidth)
		Invalidate(BRect(bounds.right - 16, bounds.top, bounds.right, bounds.bottom));

	if (fLastHeight < newHeight)
		Invalidate(BRect(bounds.left, fLastHeight - 16, bounds.right, bounds.bottom));
	else if (fLastHeight > newHeight)
		Invalidate(BRect(bounds.left, bounds.bottom - 16, bounds.right, bounds.bottom));

	ForceResizeReplicant();
	fLastHeight = newHeight;
	fLastWidth = newWidth;
}

void HTMLView::Show()
{
	BView::Show();
	ForceResizeReplicant();
}

void HTMLView::ForceNetPositiveToFilePath(const char* path)
{
	BView* replicant = NULL;
	uint32 id;
	status_t status;
	fShelf->ReplicantAt(0, &replicant, &id, &status);
	if (replicant == NULL)
		return;

	// A path that does not fit the URL buffer is refused rather than cut:
	// a cut path would name another file.
	size_t pathLength = strlen(path);
	if (pathLength > kMaxURLPath)
		return;

	BMessage message(kOpenURL);
	char url[kURLBufferSize];
	memcpy(url, "file://", 7);
	memcpy(url + 7, path, pathLength + 1);
	message.AddString("be:url", url);

	BMessenger messenger(replicant, NULL);
	messenger.SendMessage(&message, (BHandler*)NULL, B_INFINITE_TIMEOUT);
}

// Without a content file the page area says so, over the replicant's page
// view (or the empty holder); the notice is not part of the replicant's
// archive.
void HTMLView::ShowNotice()
{
	BView* replicant = NULL;
	fShelf->ReplicantAt(0, &replicant, NULL, NULL);
	BView* area = replicant != NULL ? replicant->FindView(kPageViewName) : NULL;
	if (area == NULL || area->Parent() != replicant)
		area = fHolder;
	if (area->FindView(NoticeView::kName) != NULL)
		return;
	area->AddChild(new NoticeView(area->Bounds(), kNoticeText));
}

void HTMLView::ForceResizeReplicant()
{
	BView* replicant = NULL;
	fShelf->ReplicantAt(0, &replicant, NULL, NULL);
	if (replicant == NULL)
		return;

	for (int32 i = 0; BView* child = replicant->ChildAt(i); i++) {
		const char* childName = child->Name();
		if (childName == NULL || strcmp(childName, kPageViewName) != 0)
			continue;
		child->MoveTo(0, 28);
		BRect bounds = Bounds();
		child->ResizeTo((bounds.right - bounds.left) - 20,
			(bounds.bottom - bounds.top - 20) - 28 + 32);
	}
}

void HTMLView::ReloadConfiguration()
{
}

bool HTMLView::CanAddToView(const char*, const char*, bool, int32*)
{
	return false;
}

bool HTMLView::AddToView(const char*, const char*, bool, void*, int32, const char*, int64, char*)
{
	return false;
}

bool HTMLView::CanReply()
{
	return true;
}

bool HTMLView::GetReplyData(char** data, int32* length)
{
	*length = 0;
	*data = NULL;
	return false;
}

bool HTMLView::SetDataFromReply(char*, int32)
{
	return true;
}

int32 HTMLView::CountParts()
{
	return 1;
}

const char* HTMLView::MimeType(int32)
{
	return "text/html";
}

int32 HTMLView::DataType(int32)
{
	BEntry entry(fFileName, false);
	return entry.Exists() ? 1 : 2;
}

const char* HTMLView::FileName(int32)
{
	return fFileName;
}

const char* HTMLView::Data(int32, int32*, bool)
{
	return NULL;
}

void HTMLView::ReplaceFileName(int32, const char*, bool)
{
}

void HTMLView::ReplaceData(int32, const char*, int32, bool)
{
}

int32 HTMLView::PrintHeight(BPrintJob*)
{
	return 0;
}

bool HTMLView::PrintToRect(BPrintJob*, BRect*, BPoint*)
{
	return true;
}
