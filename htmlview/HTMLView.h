// The view the add-on gives the host for a "text/html" part: it writes the
// part to a content file and points a hosted browser replicant at it.
#ifndef ORVET_HTML_VIEW_H
#define ORVET_HTML_VIEW_H

#include "htmlview/OrvetAddOnView.h"

class BFile;
class BShelf;

class HTMLView : public OrvetAddOnView {
public:
	HTMLView(void* data, const char* fileName, int32 length, const char*, const char* hostPath,
		BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	virtual ~HTMLView();

	virtual void AttachedToWindow();
	virtual void Draw(BRect updateRect);
	virtual void Pulse();
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void Show();

	virtual void ReloadConfiguration();
	virtual bool CanAddToView(const char*, const char*, bool, int32*);
	virtual bool AddToView(const char*, const char*, bool, void*, int32, const char*, int64, char*);
	virtual bool CanReply();
	virtual bool GetReplyData(char** data, int32* length);
	virtual bool SetDataFromReply(char* data, int32 length);
	virtual int32 CountParts();
	virtual const char* MimeType(int32 index);
	// 1 when fFileName names an existing entry, otherwise 2; the index is ignored.
	virtual int32 DataType(int32 index);
	virtual const char* FileName(int32 index);
	virtual const char* Data(int32 index, int32* length, bool);
	virtual void ReplaceFileName(int32 index, const char* name, bool);
	virtual void ReplaceData(int32 index, const char* data, int32 length, bool);
	virtual int32 PrintHeight(BPrintJob*);
	virtual bool PrintToRect(BPrintJob*, BRect*, BPoint*);

	void ForceNetPositiveToFilePath(const char* path);
	// Puts the replicant's page view at y 28 and sizes it from this view's bounds: 600 by 400
	// gives 580 by 384. Does nothing while the shelf holds no replicant.
	void ForceResizeReplicant();

private:
	void WriteContentFile();
	void ShowNotice();

	float fLastWidth;
	float fLastHeight;
	BView* fHolder;
	// Works on fStateFile, so the destructor deletes the shelf first.
	BShelf* fShelf;
	BFile* fStateFile;
	// Set when the constructor finds no state file; Pulse then saves the shelf from the start of
	// fStateFile.
	bool fSaveShelfOnPulse;
	// The host's buffer, read during construction and not freed here.
	void* fData;
	int32 fDataLength;
	char fFileName[1025];
	char fContentPath[1025];
	// Set on attaching and cleared by the next Pulse, so the page or the notice is put up once per
	// attachment.
	bool fPushURLOnPulse;
};

#endif
