// The host's add-on view class: what the mail client asks of every view an
// add-on gives it. The slot order of the virtual operations is the host's
// interface and must not change.
#ifndef ORVET_ADDON_VIEW_H
#define ORVET_ADDON_VIEW_H

#include <View.h>

class AddOn;
class BPrintJob;

class OrvetAddOnView : public BView {
public:
	OrvetAddOnView(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
		const char* hostPath);
	virtual ~OrvetAddOnView();

	virtual void ReloadConfiguration();
	virtual bool CanAddToView(const char*, const char*, bool, int32*) = 0;
	virtual bool AddToView(const char*, const char*, bool, void*, int32, const char*, int64, char*)
		= 0;
	virtual bool CanReply() = 0;
	virtual bool GetReplyData(char** data, int32* length);
	virtual bool SetDataFromReply(char* data, int32 length);
	virtual int32 MessageState();
	virtual void SetMessageState(int32 state);
	virtual int32 CountParts() = 0;
	virtual const char* MimeType(int32 index) = 0;
	virtual int32 DataType(int32 index) = 0;
	virtual const char* FileName(int32 index) = 0;
	virtual const char* Data(int32 index, int32* length, bool) = 0;
	virtual const char* Charset(int32 index);
	virtual void ReplaceFileName(int32 index, const char* name, bool) = 0;
	virtual void ReplaceData(int32 index, const char* data, int32 length, bool) = 0;
	virtual AddOn* AddOnOwner();
	virtual void SetAddOnOwner(AddOn* owner);
	virtual int32 PrintHeight(BPrintJob*);
	virtual bool PrintToRect(BPrintJob*, BRect*, BPoint*);

protected:
	char fHostPath[1025];
	int32 fMessageState;
	AddOn* fAddOnOwner;
};

#endif
