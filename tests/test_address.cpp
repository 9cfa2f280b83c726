// Splitting and building address lines.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "utils/address.h"

namespace {

struct SplitCase {
	std::string line;
	std::string name;
	std::string address;
};

const SplitCase kSplitCases[] = {
	{"Jo Doe <jdoe>", "Jo Doe", "jdoe"}, {"jdoe (Jo Doe)", "Jo Doe", "jdoe"},
	{"\"Doe, Jo\" <jdoe>", "Doe, Jo", "jdoe"},
	{"\"a <b>\" <jdoe>", "a <b>", "jdoe"}, // brackets inside quotes are text
	{"jdoe", "", "jdoe"}, {"<jdoe>", "", "jdoe"}, {"jdoe   ", "", "jdoe"},
	{"Name <a> <b>", "Name", "b"}, // the last pair is the address
	{"Jo <jdoe", "Jo", "Jo <jdoe"}, // no '>': whole line
	{"(Jo) jdoe", "Jo", "(Jo) jdoe"}, // nothing in front of '('
	{"jdoe (Jo) <kim>", "jdoe (Jo)", "kim"}, // the angle form wins
	{"a > b", "", "a > b"}, // a lone '>' rules out comments
	{"jdoe (Jo", "", "jdoe"}, {"\"Doe (Jo)", "Jo", "\"Doe"}, // odd quotes carry over
	{"  Jo  <jdoe>", "  Jo", "jdoe"}, // leading spaces stay
	{"", "", ""}, {"\" <jdoe>", "", "\" <jdoe>"}, // an open quote hides the brackets
	{"\"\" <jdoe>", "", "jdoe"},
	{"\"Jo\"x <jdoe>", "\"Jo\"x", "jdoe"}, // quotes removed only at both ends
	{"Jo < jdoe > ", "Jo", " jdoe"}, {"\tJo\t<jdoe>", "\tJo\t", "jdoe"}, // only spaces are trimmed
	{"Jo <>", "Jo", "Jo <>"}, // empty pair: whole line
	{"<a> Jo (x) <b>", "", "b"},
	{"jdoe (Jo) (Kim)", "Kim", "jdoe"}, // the latest comment is the name
};

TEST(SplitAddress, Examples)
{
	for (const SplitCase& c : kSplitCases) {
		std::vector<char> name(c.line.size() + 1024, '#');
		std::vector<char> address(c.line.size() + 1, '#');
		utils_splitaddr(name.data(), address.data(), c.line.c_str());
		EXPECT_STREQ(name.data(), c.name.c_str()) << c.line;
		EXPECT_STREQ(address.data(), c.address.c_str()) << c.line;

		// The bounded form gives the same with room to spare.
		char boundedName[1024];
		std::vector<char> boundedAddress(c.line.size() + 1);
		utils_splitaddr(boundedName, sizeof(boundedName), boundedAddress.data(),
			boundedAddress.size(), c.line.c_str());
		EXPECT_STREQ(boundedName, c.name.c_str()) << c.line;
		EXPECT_STREQ(boundedAddress.data(), c.address.c_str()) << c.line;
	}
}

TEST(SplitAddress, LongLines)
{
	// Only the first 1023 bytes are parsed, but the fallback address is the
	// whole line, which the unbounded form writes in full.
	std::string longAddress(3000, 'a');
	std::vector<char> name(1024), address(longAddress.size() + 1);
	utils_splitaddr(name.data(), address.data(), longAddress.c_str());
	EXPECT_STREQ(name.data(), "");
	EXPECT_EQ(std::string(address.data()), longAddress);

	// A pair beyond the parsed bytes is not seen.
	std::string late = std::string(1030, 'n') + " <jdoe>";
	std::vector<char> lateAddress(late.size() + 1);
	utils_splitaddr(name.data(), lateAddress.data(), late.c_str());
	EXPECT_STREQ(name.data(), "");
	EXPECT_EQ(std::string(lateAddress.data()), late);

	// A name that fills the parsed bytes: the '<' at byte 1023 is cut off.
	std::string full = std::string(1023, 'n') + "<x>";
	utils_splitaddr(name.data(), lateAddress.data(), full.c_str());
	EXPECT_STREQ(name.data(), "");
	std::string atEdge = std::string(1022, 'n') + "<x>";
	utils_splitaddr(name.data(), lateAddress.data(), atEdge.c_str());
	EXPECT_EQ(std::string(name.data()), std::string(1022, 'n'));
	EXPECT_EQ(std::string(lateAddress.data()), atEdge) << "no '>' within the parsed bytes";
}

TEST(SplitAddress, BoundedFormCutsToFit)
{
	struct Case {
		const char* line;
		size_t nameSize;
		size_t addressSize;
		const char* name;
		const char* address;
	};
	const Case cases[] = {
		{"Jo Doe <jdoe@example.org>", 3, 5, "Jo", "jdoe"}, {"Jo Doe <jdoe>", 1, 1, "", ""},
		{"a very long line without form", 8, 6, "", "a ver"},
		{"\"Doe, Jo\" <jdoe>", 4, 64, "Doe", "jdoe"}, // quotes go before the cut
		{"jdoe   ", 16, 5, "", "jdoe"}, // trimmed before the cut
	};
	for (const Case& c : cases) {
		char name[32];
		char address[80];
		memset(name, '#', sizeof(name));
		memset(address, '#', sizeof(address));
		utils_splitaddr(name, c.nameSize, address, c.addressSize, c.line);
		EXPECT_STREQ(name, c.name) << c.line;
		EXPECT_STREQ(address, c.address) << c.line;
		EXPECT_EQ(name[c.nameSize], '#') << "written past the name's size";
		EXPECT_EQ(address[c.addressSize], '#') << "written past the address's size";
	}
	// Zero sizes write nothing at all.
	char name = '#';
	char address = '#';
	utils_splitaddr(&name, 0, &address, 0, "Jo <jdoe>");
	EXPECT_EQ(name, '#');
	EXPECT_EQ(address, '#');
}

TEST(MakeAddress, Examples)
{
	struct Case {
		const char* name;
		const char* address;
		const char* line;
	};
	const Case cases[] = {
		{"Jo Doe", "jdoe", "Jo Doe <jdoe>"},
		{"Doe, Jo", "jdoe", "\"Doe, Jo\" <jdoe>"},
		{"Hi!", "jdoe", "\"Hi \" <jdoe>"},
		{"a~b", "jdoe", "a b <jdoe>"},
		{"", "jdoe", " <jdoe>"},
		{"Say \"hi\"", "jdoe", "\"Say  hi \" <jdoe>"}, // quotes become spaces
		{"Why?", "jdoe", "\"Why \" <jdoe>"},
		{"J. O'Doe", "jdoe", "\"J. O'Doe\" <jdoe>"},
		{"a.b-c_d:e;f", "jdoe", "a.b-c_d:e;f <jdoe>"}, // not in the quoting set
		{"Jo", "odd\"<addr>", "Jo <odd\"<addr>>"}, // the address is opaque
		// No line break survives: neither can start a header line.
		{"Jo\r\nBcc: x", "jdoe", "Jo  Bcc: x <jdoe>"},
		{"Jo", "jdoe>\r\nBcc: x", "Jo <jdoe>  Bcc: x>"},
		{"Jo\n(x)", "j\rd", "\"Jo (x)\" <j d>"},
	};
	for (const Case& c : cases) {
		std::vector<char> out(strlen(c.name) + strlen(c.address) + 6, '#');
		EXPECT_EQ(utils_makeaddr(out.data(), c.name, c.address), out.data());
		EXPECT_STREQ(out.data(), c.line) << c.name;
		EXPECT_EQ(strchr(out.data(), '\n'), nullptr);
		EXPECT_EQ(strchr(out.data(), '\r'), nullptr);
	}
}

TEST(MakeAddress, SplitsBack)
{
	// A built line splits back to the cleaned name and the address.
	const char* names[] = {"Jo Doe", "Doe, Jo", "a <b>", "x (y)"};
	for (const char* name : names) {
		char line[128];
		utils_makeaddr(line, name, "jdoe@example.org");
		char splitName[1024];
		char splitAddress[128];
		utils_splitaddr(splitName, splitAddress, line);
		EXPECT_STREQ(splitName, name) << line;
		EXPECT_STREQ(splitAddress, "jdoe@example.org") << line;
	}
}

} // namespace
