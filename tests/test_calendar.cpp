// Invitations as the host shows them: the first event of an iCalendar
// text, its lines unfolded and values unescaped, and its block escaped.
#include <gtest/gtest.h>

#include <string>

#include "host/calendar.h"

TEST(Calendar, ReadsTheFirstEvent)
{
	// The first case hides decoys: the DTSTART of the time zone, the SUMMARY and DTSTART of the
	// alarm and the whole second event must not reach the result. Unfolding removes the line break
	// and one blank, so "that" followed by two blanks and "folds" becomes "that folds". The method
	// is shown in capitals even when it was written in small letters.
	const struct {
		const char* name;
		std::string text;
		bool found;
		calendar::Event event;
	} cases[] = {
		{"an invitation with folded and escaped values",
			"BEGIN:VCALENDAR\r\nMETHOD:request\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Paris\r\n"
			"BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
			"BEGIN:VEVENT\r\nSUMMARY:Plan\\, review \\; lunch\\nand a very long title that\r\n"
			"  folds\r\nDTSTART;TZID=\"Europe/Paris\":20261221T093000\r\n"
			"DTEND;TZID=Europe/Paris:20261221T103000\r\nLOCATION:Room 2\\\\North\r\n"
			"BEGIN:VALARM\r\nSUMMARY:alarm\r\nDTSTART:20000101T000000Z\r\nEND:VALARM\r\n"
			"END:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:second\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
			true,
			{"REQUEST", "Plan, review ; lunch\nand a very long title that folds",
				"Mon 21 Dec 2026 09:30 (Europe/Paris)", "Mon 21 Dec 2026 10:30 (Europe/Paris)",
				"Room 2\\North"}},
		{"times in UTC, a whole day, LF lines, lower-case names",
			"begin:vevent\nsummary:Holiday\ndtstart;value=date:20270101\n"
			"dtend:20270102T000000Z\nend:vevent\n",
			true, {"", "Holiday", "Fri 1 Jan 2027", "Sat 2 Jan 2027 00:00 UTC", ""}},
		{"a time that is no time is shown as written",
			"BEGIN:VEVENT\nDTSTART:20261399T250000\nDTEND:soon\nEND:VEVENT\n", true,
			{"", "", "20261399T250000", "soon", ""}},
		{"no event", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:x\r\nEND:VTODO\r\n", false, {}},
		{"not a calendar", "just text: with a colon", false, {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// A new event for each case keeps values from leaking into the next. Where no event is
		// found, its fields must still be empty.
		calendar::Event event;
		EXPECT_EQ(calendar::read_event(c.text.data(), c.text.size(), &event), c.found);
		EXPECT_EQ(event.method, c.event.method);
		EXPECT_EQ(event.summary, c.event.summary);
		EXPECT_EQ(event.start, c.event.start);
		EXPECT_EQ(event.end, c.event.end);
		EXPECT_EQ(event.location, c.event.location);
		// The block is empty exactly when no event was found, so a caller can use that as the
		// test.
		EXPECT_EQ(calendar::block(c.text.data(), c.text.size()).empty(), !c.found);
	}
}

TEST(Calendar, BlockIsEscaped)
{
	std::string text = "BEGIN:VEVENT\r\nSUMMARY:<script>&\r\nLOCATION:\"x\"\r\nEND:VEVENT\r\n";
	std::string block = calendar::block(text.data(), text.size());
	// The markup characters come from the calendar's text, and they must be shown as text within
	// the HTML of the block.
	EXPECT_NE(block.find("Event: &lt;script&gt;&amp;"), std::string::npos) << block;
	EXPECT_NE(block.find("<b>Where:</b> &quot;x&quot;"), std::string::npos) << block;
	EXPECT_EQ(block.find("<script"), std::string::npos) << block;
	// This event has no DTSTART, so the line for the start is left out rather than shown empty.
	EXPECT_EQ(block.find("Starts"), std::string::npos) << block;
}
