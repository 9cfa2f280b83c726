// Alerts. On Linux an alert is shown on the terminal: its title, text and
// buttons are printed on standard output and Go() reads the user's answer as
// a line from standard input. End of input counts as the first button.
#ifndef _ALERT_H
#define _ALERT_H

#include <Window.h>

enum alert_type { B_EMPTY_ALERT = 0, B_INFO_ALERT, B_IDEA_ALERT, B_WARNING_ALERT, B_STOP_ALERT };

enum button_width { B_WIDTH_AS_USUAL = 0, B_WIDTH_FIXED, B_WIDTH_FROM_WIDEST, B_WIDTH_FROM_LABEL };

class BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button0, const char* button1 = NULL,
		const char* button2 = NULL, button_width width = B_WIDTH_AS_USUAL,
		alert_type type = B_INFO_ALERT);
	virtual ~BAlert();

	// Shows the alert and blocks until a button is chosen; returns its index
	// (0 to 2). The alert deletes itself before returning.
	int32 Go();

	const char* Text() const;
	int32 CountButtons() const;
	const char* ButtonLabel(int32 index) const;
	alert_type Type() const;

private:
	char* fText;
	char* fButtons[3];
	alert_type fType;
};

#endif
