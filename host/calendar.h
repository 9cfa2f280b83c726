// Calendar invitations (iCalendar, RFC 5545, as text/calendar parts and
// .ics attachments): the first event's summary, start, end and place, shown
// as a block above the message's body as mail readers show an invitation.
#ifndef ORVET_HOST_CALENDAR_H
#define ORVET_HOST_CALENDAR_H

#include <stddef.h>

#include <string>

namespace calendar {

struct Event {
	std::string method; // "REQUEST", "CANCEL", … of the calendar, upper case
	std::string summary, start, end, location; // UTF-8, unescaped; times readable
};

// The first event of the calendar's UTF-8 text: its lines unfolded, its
// values unescape (\\ \; \, \n), its times written as a reader reads them
// ("Mon 21 Dec 2026 09:30 (Europe/Paris)"). False when it holds no event.
bool read_event(const char* text, size_t length, Event* event);

// The event's block, escaped HTML; an empty string when the text holds no
// event.
std::string block(const char* text, size_t length);

} // namespace calendar

#endif
