/*
 * Turns iCalendar text into a small HTML block describing its first event. The text is unfolded
 * into whole content lines, each line is cut into name, parameters and value, and the parser's
 * position (inside the event or not, and how deep in components nested there) decides which lines
 * count. The collected fields are plain text, with escapes undone and times already worded; they
 * are HTML-escaped only when the block is put together.
 */
#include "host/calendar.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <vector>

#include "host/text_page.h"

namespace calendar {

namespace {

	// The content lines, unfolded: a line break followed by a space or a
	// tab continues the line before.
	std::vector<std::string> unfolded_lines(const char* text, size_t length)
	{
		std::vector<std::string> lines;
		std::string line;
		for (size_t i = 0; i < length; i++) {
			char c = text[i];
			if (c != '\r' && c != '\n') {
				line += c;
				continue;
			}
			// CR LF counts as one break; a lone CR or a lone LF is a break too.
			if (c == '\r' && i + 1 < length && text[i + 1] == '\n')
				i++;
			// Only one blank after the break is dropped, so "Team", a break and two spaces before
			// "lunch" give "Team lunch".
			if (i + 1 < length && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
				i++;
				continue;
			}
			lines.push_back(line);
			line.clear();
		}
		// The last line may lack its break.
		if (!line.empty())
			lines.push_back(line);
		return lines;
	}

	std::string unescaped(const std::string& value)
	{
		std::string out;
		for (size_t i = 0; i < value.size(); i++) {
			// A backslash that ends the value has nothing to escape and is kept.
			if (value[i] != '\\' || i + 1 == value.size()) {
				out += value[i];
				continue;
			}
			char next = value[++i];
			out += next == 'n' || next == 'N' ? '\n' : next;
		}
		return out;
	}

	// A time value: 20261221T093000Z, 20261221T093000 with its zone's name,
	// or a date alone; anything else as written.
	std::string readable_time(const std::string& value, const std::string& zone)
	{
		struct tm parts = {};
		int year, month, day, hour = 0, minute = 0, second = 0;
		char tee = 0, zulu = 0;
		// The widths split the unbroken digits, and the count tells the form: 3 for a date alone,
		// 7 for a date and time, 8 when one more character such as Z follows.
		int read = sscanf(value.c_str(), "%4d%2d%2d%c%2d%2d%2d%c", &year, &month, &day, &tee, &hour,
			&minute, &second, &zulu);
		bool dated = read >= 3 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
		bool timed = read >= 7 && tee == 'T' && hour < 24 && minute < 60 && second <= 60;
		// A date followed by an incomplete time, such as 20261221T09, is returned as written
		// rather than cut down to its date.
		if (!dated || (read > 3 && !timed) || year < 1)
			return value;
		parts.tm_year = year - 1900;
		parts.tm_mon = month - 1;
		parts.tm_mday = day;
		// Only the weekday is taken from this time, so any hour of the day would do. Noon UTC can
		// never be -1, the last second of 1969, which leaves -1 to mean failure.
		parts.tm_hour = 12;
		time_t at = timegm(&parts);
		struct tm weekday;
		if (at == (time_t)-1 || gmtime_r(&at, &weekday) == NULL)
			return value;
		static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
		static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
			"Aug", "Sep", "Oct", "Nov", "Dec"};
		char text[64];
		snprintf(text, sizeof text, "%s %d %s %d", kDays[weekday.tm_wday], day, kMonths[month - 1],
			year);
		std::string out = text;
		if (timed) {
			snprintf(text, sizeof text, " %02d:%02d", hour, minute);
			out += text;
			// A trailing Z outranks a zone name; a time with neither is shown bare.
			if (read == 8 && zulu == 'Z')
				out += " UTC";
			else if (!zone.empty())
				out += " (" + zone + ")";
		}
		return out;
	}

	// A parameter's value in the part of a content line before its value
	// (";TZID=Europe/Paris;VALUE=DATE-TIME").
	std::string parameter(const std::string& parameters, const char* name)
	{
		size_t length = strlen(name);
		size_t at = 0;
		while ((at = parameters.find(';', at)) != std::string::npos) {
			at++;
			// The "=" must follow at once, so a longer parameter name that merely starts with this
			// one does not match.
			if (strncasecmp(parameters.c_str() + at, name, length) == 0
				&& parameters.size() > at + length && parameters[at + length] == '=') {
				size_t start = at + length + 1;
				size_t end = parameters.find(';', start);
				std::string value = parameters.substr(start,
					end == std::string::npos ? std::string::npos : end - start);
				if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
					value = value.substr(1, value.size() - 2);
				return value;
			}
		}
		return "";
	}

} // namespace

// Fills the event in one pass over the lines. A text that breaks off before END:VEVENT still
// counts as holding an event, with the fields read so far.
bool read_event(const char* text, size_t length, Event* event)
{
	*event = Event();
	// inEvent falls back to false at the event's end while found stays true, which keeps a second
	// VEVENT from being entered.
	bool inEvent = false, found = false;
	int nested = 0; // components inside the event, such as its alarms
	for (const std::string& line : unfolded_lines(text, length)) {
		// The name ends at the first ";" or ":"; the value after the first
		// ":" outside a quoted parameter.
		size_t nameEnd = line.find_first_of(";:");
		if (nameEnd == std::string::npos)
			continue;
		bool quoted = false;
		size_t colon = nameEnd;
		// In DTSTART;TZID="a:b":20261221 the quoted colon is passed over and the value is
		// 20261221.
		for (; colon < line.size(); colon++) {
			if (line[colon] == '"')
				quoted = !quoted;
			else if (line[colon] == ':' && !quoted)
				break;
		}
		if (colon >= line.size())
			continue;
		std::string name = line.substr(0, nameEnd);
		std::string parameters = line.substr(nameEnd, colon - nameEnd);
		std::string value = line.substr(colon + 1);
		for (char& c : name)
			c = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
		if (name == "BEGIN") {
			if (inEvent)
				nested++;
			else if (!found && strcasecmp(value.c_str(), "VEVENT") == 0)
				inEvent = found = true;
			continue;
		}
		if (name == "END") {
			if (inEvent && nested > 0)
				nested--;
			else if (inEvent && strcasecmp(value.c_str(), "VEVENT") == 0)
				inEvent = false;
			continue;
		}
		// The method belongs to the calendar around the event; the first one that is not empty
		// wins.
		if (name == "METHOD" && !inEvent && event->method.empty()) {
			event->method = value;
			for (char& c : event->method)
				c = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
		}
		// An alarm can have a SUMMARY of its own, which must not replace the event's.
		if (!inEvent || nested > 0)
			continue;
		if (name == "SUMMARY")
			event->summary = unescaped(value);
		else if (name == "LOCATION")
			event->location = unescaped(value);
		else if (name == "DTSTART")
			event->start = readable_time(value, parameter(parameters, "TZID"));
		else if (name == "DTEND")
			event->end = readable_time(value, parameter(parameters, "TZID"));
	}
	return found;
}

std::string block(const char* text, size_t length)
{
	Event event;
	if (!read_event(text, length, &event))
		return "";
	// The method was upper-cased when read, so an exact comparison is enough.
	const char* title = event.method == "CANCEL" ? "Cancelled event"
		: event.method == "REQUEST"              ? "Invitation"
												 : "Event";
	std::string out = "<div style=\"margin:0 0 1em 0;padding:8px 12px;border:1px solid #b8c7dc;"
					  "background:#eef3fa;color:#202020;font-family:sans-serif;font-size:14px;"
					  "text-align:left\"><div style=\"font-weight:bold;font-size:16px\">";
	out += title;
	if (!event.summary.empty()) {
		out += ": ";
		textpage::append_escaped(&out, event.summary.data(), event.summary.size());
	}
	out += "</div>";
	const std::pair<const char*, const std::string*> rows[] = {{"Starts", &event.start},
		{"Ends", &event.end}, {"Where", &event.location}};
	for (const auto& row : rows) {
		if (row.second->empty())
			continue;
		// pre-wrap keeps the line breaks that unescaping made from \n visible.
		out += "<div style=\"white-space:pre-wrap\"><b>";
		out += row.first;
		out += ":</b> ";
		textpage::append_escaped(&out, row.second->data(), row.second->size());
		out += "</div>";
	}
	out += "</div>";
	return out;
}

} // namespace calendar
