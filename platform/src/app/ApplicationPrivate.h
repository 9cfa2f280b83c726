// Kit-private: the process's list of windows, which BApplication's
// CountWindows and WindowAt read. Windows add themselves when constructed and
// remove themselves when destroyed.
#ifndef _KIT_APPLICATION_PRIVATE_H
#define _KIT_APPLICATION_PRIVATE_H

class BLooper;
class BWindow;

namespace kit {

// The window and the looper it is (the app kit does not know BWindow's base).
void app_add_window(BWindow* window, BLooper* looper);
void app_remove_window(BWindow* window);

} // namespace kit

#endif
