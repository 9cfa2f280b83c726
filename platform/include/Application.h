// The process's application object.
#ifndef _APPLICATION_H
#define _APPLICATION_H

#include <AppDefs.h>
#include <Looper.h>
#include <Messenger.h>

struct app_info;
class BWindow;

class BApplication : public BLooper {
public:
	BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	virtual ~BApplication();

	status_t InitCheck() const;

	// Runs the message loop in the calling thread until a quit request is
	// accepted: B_READY_TO_RUN first, then the messages posted before Run().
	virtual thread_id Run();
	// Ends the loop after the current message (from another thread: waits
	// until it has ended; before Run: Run returns at once). Does not delete.
	virtual void Quit();
	// Asks every window; true when all agree, and they are quit then.
	virtual bool QuitRequested();
	virtual void ReadyToRun();
	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void RefsReceived(BMessage* message);
	virtual void AboutRequested();
	virtual void Pulse();
	virtual void MessageReceived(BMessage* message);
	virtual void DispatchMessage(BMessage* message, BHandler* handler);

	void SetPulseRate(bigtime_t rate);
	// Signature, executable file and thread of this application.
	status_t GetAppInfo(app_info* info) const;
	const char* Signature() const;

	int32 CountWindows() const;
	BWindow* WindowAt(int32 index) const;

protected:
	// Pulses come from the loop's idle and after-dispatch passes.
	virtual bigtime_t _IdleTimeout();
	virtual void _Idle();
	virtual void _AfterDispatch();

private:
	void _PulseIfDue();

	status_t fInitStatus;
	char* fSignature;
	bigtime_t fPulseRate; // 0: no pulses (the default)
	bigtime_t fNextPulse;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;

#endif
