// The image run by itself: a note that it belongs in the host's add-on
// folder, and nothing else.
#include <Alert.h>
#include <Application.h>

#include "lang/lang.h"

class App : public BApplication {
public:
	App();
	virtual ~App();
};

App::App() : BApplication("application/x-orvet-TextHTML")
{
	lang_init();
	lang_load_current();

	BAlert* note = new BAlert("Note",
		"This is an Orvet AddOn.  For HTML functionality, please put this file into the orvet "
		"folder in the add-ons directory.",
		"OK", NULL, NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	note->Go();

	PostMessage(B_QUIT_REQUESTED);
}

App::~App()
{
}

int main(int, char**)
{
	App app;
	app.Run();
	return 0;
}
