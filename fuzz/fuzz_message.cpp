// Arbitrary bytes to both forms of BMessage::Unflatten. Whatever is accepted
// must flatten again to exactly the bytes it came from (the form is
// canonical), and both readers must agree.
#include <DataIO.h>
#include <Message.h>

#include <stdlib.h>
#include <string.h>

#include <string>

static std::string flatten(const BMessage& message)
{
	std::string bytes((size_t)message.FlattenedSize(), '\0');
	if (message.Flatten(&bytes[0], (ssize_t)bytes.size()) != B_OK)
		abort();
	return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const char* bytes = (const char*)data;
	BMessage fromBuffer('OLD ');
	fromBuffer.AddString("stale", "field");
	status_t bufferStatus = fromBuffer.Unflatten(bytes, (ssize_t)size);

	BMemoryIO stream(data, size);
	BMessage fromStream('OLD ');
	status_t streamStatus = fromStream.Unflatten(&stream);

	if (bufferStatus != streamStatus)
		abort();
	if (bufferStatus != B_OK) {
		if (!fromBuffer.IsEmpty() || fromBuffer.what != 0 || !fromStream.IsEmpty())
			abort();
		return 0;
	}

	std::string again = flatten(fromBuffer);
	if (again.size() > size || memcmp(again.data(), bytes, again.size()) != 0)
		abort();
	if ((size_t)stream.Position() != again.size())
		abort();
	if (flatten(fromStream) != again)
		abort();

	BMessage copy(fromBuffer);
	BMessage back;
	if (back.Unflatten(again.data(), (ssize_t)again.size()) != B_OK || flatten(back) != again)
		abort();

	// Every nested message found must read back as well.
	char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; copy.GetInfo(B_MESSAGE_TYPE, i, &name, &type, &count) == B_OK; i++) {
		for (int32 j = 0; j < count; j++) {
			BMessage nested;
			if (copy.FindMessage(name, j, &nested) != B_OK)
				abort();
		}
	}
	return 0;
}
