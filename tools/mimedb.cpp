// mimedb: lists the file types installed in the user's file-type database,
// and shows one type's descriptions and attribute table.
#include <stdio.h>
#include <string.h>

#include <string>

#include <Message.h>
#include <MimeType.h>

#include "cli/tool_io.h"

namespace {

// Queries the file-type database through BMimeType and prints the answers as plain lines. Run
// picks the command: List prints the installed types, Show one type's details. Both return 0 or
// the 1 from Fail, while UsageError gives 2. main passes the result through toolio::finish, so
// lost output also counts as failure.
const char* sProgram = "mimedb";

void Usage(FILE* out)
{
	fprintf(out,
		"usage: %s list\n"
		"       %s show TYPE\n"
		"       %s --help | --version\n"
		"\n"
		"list prints every installed type, one a line. show prints the type's\n"
		"descriptions and preferred application, then its attribute table: a\n"
		"heading and one row per attribute, fields separated by tabs.\n",
		sProgram, sProgram, sProgram);
}

int UsageError(const std::string& message)
{
	return toolio::usage_error(sProgram, message);
}

int Fail(const char* subject, const char* reason)
{
	fprintf(stderr, "%s: %s: %s\n", sProgram, subject, reason);
	return 1;
}

int List()
{
	BMessage types;
	status_t status = BMimeType::GetInstalledTypes(&types);
	if (status != B_OK)
		return Fail("cannot read the database", kit_status_text(status));
	const char* type;
	// The index runs until FindString finds no further entry, so an empty database prints nothing
	// and succeeds.
	for (int32 i = 0; types.FindString("types", i, &type) == B_OK; i++)
		printf("%s\n", type);
	return 0;
}

// Gives "-" for a field the message lacks at this index, which keeps the columns of a row aligned.
std::string StringField(const BMessage& info, const char* name, int32 i)
{
	const char* value;
	return info.FindString(name, i, &value) == B_OK ? value : "-";
}

std::string Int32Field(const BMessage& info, const char* name, int32 i)
{
	int32 value;
	return info.FindInt32(name, i, &value) == B_OK ? std::to_string(value) : "-";
}

// Three outcomes: "-" means the flag is not recorded, which differs from a recorded "no".
std::string BoolField(const BMessage& info, const char* name, int32 i)
{
	bool value;
	return info.FindBool(name, i, &value) == B_OK ? (value ? "yes" : "no") : "-";
}

int Show(const char* name)
{
	if (!BMimeType::IsValid(name))
		return Fail(name, "not a valid type (super/sub)");
	BMimeType type(name);
	if (!type.IsInstalled())
		return Fail(name, "not installed");
	char text[B_MIME_TYPE_LENGTH];
	printf("type\t%s\n", name);
	// Member pointers let both getters share one loop and the text buffer. The buffer is printed
	// only after a getter succeeds, so an earlier value is not shown under the wrong heading.
	struct {
		const char* heading;
		status_t (BMimeType::*get)(char*) const;
	} descriptions[] = {
		{"short description", &BMimeType::GetShortDescription},
		{"long description", &BMimeType::GetLongDescription},
	};
	for (const auto& description : descriptions) {
		if ((type.*description.get)(text) == B_OK)
			printf("%s\t%s\n", description.heading, text);
	}
	if (type.GetPreferredApp(text) == B_OK)
		printf("preferred application\t%s\n", text);

	BMessage info;
	status_t status = type.GetAttrInfo(&info);
	// A type without an attribute table is no error: the output ends after the descriptions,
	// without a heading.
	if (status == B_ENTRY_NOT_FOUND)
		return 0;
	if (status != B_OK)
		return Fail(name, (std::string("attribute table: ") + kit_status_text(status)).c_str());
	printf("public name\tname\ttype\tviewable\teditable\twidth\talignment\textra\n");
	const char* publicName;
	// The public name decides how many rows there are: the other fields are looked up at the same
	// index, and the first index without a public name ends the table.
	for (int32 i = 0; info.FindString("attr:public_name", i, &publicName) == B_OK; i++) {
		int32 code, alignment;
		std::string typeText = info.FindInt32("attr:type", i, &code) == B_OK
			? toolio::type_text((type_code)code)
			: "-";
		std::string alignmentText = "-";
		// An alignment outside 0 to 2 is shown as its number, so 3 prints "3"; a missing one stays
		// "-".
		if (info.FindInt32("attr:alignment", i, &alignment) == B_OK)
			alignmentText = alignment == 0 ? "left"
				: alignment == 1           ? "right"
				: alignment == 2           ? "center"
										   : std::to_string(alignment);
		printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", publicName,
			StringField(info, "attr:name", i).c_str(), typeText.c_str(),
			BoolField(info, "attr:viewable", i).c_str(),
			BoolField(info, "attr:editable", i).c_str(), Int32Field(info, "attr:width", i).c_str(),
			alignmentText.c_str(), BoolField(info, "attr:extra", i).c_str());
	}
	return 0;
}

int Run(int argc, char** argv)
{
	if (argc < 2)
		return UsageError("no command given");
	std::string command = argv[1];
	if (command == "help") // taken for --help, as users type it
		command = "--help";
	if (toolio::answer_help_or_version(sProgram, command, Usage))
		return 0;
	if (command == "list") {
		// argc counts the program and the command too, so list needs exactly 2 and show exactly 3.
		if (argc != 2)
			return UsageError("list takes nothing more");
		return List();
	}
	if (command == "show") {
		if (argc != 3)
			return UsageError("show takes one type");
		return Show(argv[2]);
	}
	return UsageError("unknown command " + command);
}

} // namespace

int main(int argc, char** argv)
{
	return toolio::finish(sProgram, Run(argc, argv));
}
