// Kit-private: the process's list of windows, which BApplication's
// CountWindows and WindowAt read. Windows add themselves when constructed and
// remove themselves when destroyed.
#ifndef _KIT_APPLICATION_PRIVATE_H
#define _KIT_APPLICATION_PRIVATE_H

class BLooper;
class BWindow;

// The window and the looper it is (the app kit does not know BWindow's base).
void kit_app_add_window(BWindow* window, BLooper* looper);
void kit_app_remove_window(BWindow* window);

#endif
