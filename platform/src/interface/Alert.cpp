// Alerts on the terminal: there is no screen to show them on, so the title,
// the text and the buttons go to standard output and the answer comes as a
// line from standard input.
#include <Alert.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

char* copy_text(const char* text)
{
	return text != NULL ? strdup(text) : NULL;
}

// Reads one line into the buffer without its end of line. Returns false at
// the end of input before anything was read; *tooLong tells that the line
// did not fit (the rest of it has been read and dropped).
bool read_line(char* buffer, size_t size, bool* tooLong)
{
	*tooLong = false;
	if (fgets(buffer, (int)size, stdin) == NULL)
		return false;
	size_t length = strlen(buffer);
	if (length > 0 && buffer[length - 1] == '\n') {
		buffer[length - 1] = '\0';
		return true;
	}
	// No end of line: either the input ended, or the line is longer.
	int c;
	while ((c = getchar()) != EOF && c != '\n')
		*tooLong = true;
	return true;
}

std::string trimmed(const char* text)
{
	const char* start = text;
	while (*start != '\0' && isspace((unsigned char)*start))
		start++;
	const char* end = start + strlen(start);
	while (end > start && isspace((unsigned char)end[-1]))
		end--;
	return std::string(start, (size_t)(end - start));
}

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
	const char* button2, button_width /*width*/, alert_type type)
	: BWindow(BRect(100, 100, 410, 190), title, B_MODAL_WINDOW,
		B_NOT_CLOSABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
	  fText(copy_text(text != NULL ? text : "")), fButtons{copy_text(button0), copy_text(button1),
													  copy_text(button2)},
	  fType(type)
{
	// Buttons are the given ones up to the first missing.
	if (fButtons[0] == NULL) {
		free(fButtons[1]);
		free(fButtons[2]);
		fButtons[1] = fButtons[2] = NULL;
	} else if (fButtons[1] == NULL) {
		free(fButtons[2]);
		fButtons[2] = NULL;
	}
}

BAlert::~BAlert()
{
	free(fText);
	for (char* label : fButtons)
		free(label);
}

const char* BAlert::Text() const
{
	return fText;
}

int32 BAlert::CountButtons() const
{
	int32 count = 0;
	while (count < 3 && fButtons[count] != NULL)
		count++;
	return count;
}

const char* BAlert::ButtonLabel(int32 index) const
{
	if (index < 0 || index >= CountButtons())
		return NULL;
	return fButtons[index];
}

alert_type BAlert::Type() const
{
	return fType;
}

int32 BAlert::Go()
{
	int32 count = CountButtons();
	std::string buttons;
	for (int32 i = 0; i < count; i++) {
		if (i > 0)
			buttons += "  ";
		buttons += "[" + std::to_string(i + 1) + "] " + fButtons[i];
	}
	const char* title = Title();
	if (title != NULL && title[0] != '\0')
		printf("%s\n", title);
	printf("%s\n", fText);

	int32 choice = 0;
	for (;;) {
		if (count > 0)
			printf("%s\n", buttons.c_str());
		fflush(stdout);
		char line[1024];
		bool tooLong;
		if (count == 0 || !read_line(line, sizeof(line), &tooLong))
			break; // end of input: the first button
		if (tooLong) {
			printf("Please answer with a button's number or label.\n");
			continue;
		}
		std::string answer = trimmed(line);
		if (answer.empty())
			break;
		int32 found = -1;
		if (answer.size() == 1 && answer[0] >= '1' && answer[0] < '1' + count)
			found = answer[0] - '1';
		for (int32 i = 0; i < count && found < 0; i++) {
			if (answer == fButtons[i])
				found = i;
		}
		if (found >= 0) {
			choice = found;
			break;
		}
		printf("Please answer with a button's number or label.\n");
	}
	fflush(stdout);

	// The alert was never shown, so quitting just deletes it.
	if (Lock())
		Quit();
	return choice;
}
