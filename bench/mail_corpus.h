// Generated mail text for the benchmarks and the streaming tests: paragraphs
// of lines as mail programs send them, quoted replies, long links, text in
// several scripts, signatures, and address lines in the forms people write.
#ifndef MAIL_CORPUS_H
#define MAIL_CORPUS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace corpus {

// Small, fixed generator: the same seed gives the same text everywhere.
class Random {
public:
	explicit Random(uint64_t seed) : fState(seed * 2654435761u + 1) {}
	uint32_t Next()
	{
		fState ^= fState << 13;
		fState ^= fState >> 7;
		fState ^= fState << 17;
		return static_cast<uint32_t>(fState >> 11);
	}
	size_t Below(size_t bound) { return Next() % bound; }

private:
	uint64_t fState;
};

inline const std::vector<std::string>& Words()
{
	static const std::vector<std::string> words = {
		"the",
		"of",
		"and",
		"to",
		"in",
		"a",
		"is",
		"that",
		"for",
		"it",
		"as",
		"was",
		"with",
		"be",
		"by",
		"on",
		"not",
		"he",
		"this",
		"are",
		"or",
		"his",
		"from",
		"at",
		"which",
		"meeting",
		"tomorrow",
		"attached",
		"please",
		"review",
		"draft",
		"thanks",
		"regards",
		"schedule",
		"project",
		"release",
		"version",
		"question",
		"answer",
		"message",
		"caf\xC3\xA9",
		"na\xC3\xAFve",
		"r\xC3\xA9sum\xC3\xA9",
		"M\xC3\xBCnchen",
		"Stra\xC3\x9F\x65",
		"\xE2\x82\xAC\x34\x32",
		"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
		"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
		"\xF0\x9F\x98\x80",
		"\xCE\xB1\xCE\xB2\xCE\xB3",
		"e.g.,",
		"(see",
		"below)",
		"--",
		"i.e.",
		"ok?",
		"yes!",
		"2026-12-22",
	};
	return words;
}

inline std::string Link(Random& random)
{
	std::string link = random.Below(2) ? "https://" : "http://";
	link += random.Below(2) ? "lists.example.org/archive/" : "www.example.com/docs/";
	size_t parts = 4 + random.Below(12);
	for (size_t i = 0; i < parts; i++) {
		link += Words()[random.Below(25)];
		link += random.Below(3) ? "/" : "-";
	}
	link += "?id=" + std::to_string(random.Next());
	return link;
}

// One paragraph of lines broken near `width`, each prefixed by `prefix`.
inline void Paragraph(Random& random, std::string& out, const std::string& prefix, size_t width)
{
	size_t words = 8 + random.Below(90);
	std::string line = prefix;
	for (size_t i = 0; i < words; i++) {
		std::string word = random.Below(60) == 0 ? Link(random)
												 : Words()[random.Below(Words().size())];
		if (line.size() > prefix.size() && line.size() + 1 + word.size() > width) {
			if (random.Below(8) == 0)
				line += ' '; // some programs leave the blank before the break
			out += line;
			out += '\n';
			line = prefix;
		}
		if (line.size() > prefix.size())
			line += ' ';
		line += word;
	}
	out += line;
	out += '\n';
}

// A mail body of at least `size` bytes.
inline std::string MailBody(size_t size, uint64_t seed = 1)
{
	Random random(seed);
	std::string out;
	out.reserve(size + 4096);
	while (out.size() < size) {
		size_t kind = random.Below(20);
		if (kind < 4) {
			out += "On Tuesday, Jo Doe <jdoe@example.org> wrote:\n";
			size_t quoted = 1 + random.Below(3);
			for (size_t i = 0; i < quoted; i++) {
				Paragraph(random, out, random.Below(3) ? "> " : "> > ", 72);
				out += ">\n";
			}
		} else if (kind == 4) {
			out += "-- \nKim Lee\nhttps://example.net/~kim\n";
		} else if (kind == 5) {
			// A paragraph that was never broken: one long line.
			Paragraph(random, out, "", 100000);
		} else {
			Paragraph(random, out, "", 60 + random.Below(16));
		}
		out += '\n';
	}
	return out;
}

// Address lines in the forms seen in headers.
inline std::vector<std::string> AddressLines(size_t count, uint64_t seed = 7)
{
	static const char* const first[] = {"Jo", "Kim", "Ana", "Lee", "Mar\xC3\xAD\x61", "J\xC3\xB6rg",
		"O'Neil", "Zo\xC3\xAB", "Sam", "Ngozi"};
	static const char* const last[] = {"Doe", "Smith", "van der Berg", "M\xC3\xBCller", "Tanaka",
		"Okafor", "Garc\xC3\xAD\x61", "Lee-Park"};
	static const char* const domains[] = {"example.org", "mail.example.com", "lists.example.net",
		"dept.univ.example.edu"};
	Random random(seed);
	std::vector<std::string> lines;
	lines.reserve(count);
	for (size_t i = 0; i < count; i++) {
		std::string f = first[random.Below(10)];
		std::string l = last[random.Below(8)];
		std::string local = f.substr(0, 1) + std::to_string(random.Below(1000)) + "." + "user";
		std::string address = local + "@" + domains[random.Below(4)];
		switch (random.Below(6)) {
		case 0:
			lines.push_back(f + " " + l + " <" + address + ">");
			break;
		case 1:
			lines.push_back("\"" + l + ", " + f + "\" <" + address + ">");
			break;
		case 2:
			lines.push_back(address + " (" + f + " " + l + ")");
			break;
		case 3:
			lines.push_back(address);
			break;
		case 4:
			lines.push_back("<" + address + ">");
			break;
		default:
			lines.push_back("\"" + f + " (" + l + ")\" <" + address + ">");
			break;
		}
	}
	return lines;
}

} // namespace corpus

#endif
