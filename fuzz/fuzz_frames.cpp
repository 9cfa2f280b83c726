// Arbitrary bytes, in pieces of varying sizes, to the reader of the frames
// that carry messages between programs, as the receiving application's
// listener feeds it. Each frame complete is parsed; a bad one ends the
// stream. Nothing may be read past what was given or past the bound.
#include "app/RemoteMessaging.h"

#include <Message.h>

#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	// The first byte sets the piece size, so that frames split at every
	// point are tried.
	size_t piece = (size_t)data[0] + 1;
	const char* bytes = (const char*)data + 1;
	size_t left = size - 1;
	kit::FrameReader reader;
	size_t inFrame = 0;
	while (left > 0) {
		size_t given = left < piece ? left : piece;
		size_t used;
		kit::FrameReader::State state = reader.Feed(bytes, given, &used);
		if (used > given)
			abort();
		inFrame += used;
		bytes += used;
		left -= used;
		if (state == kit::FrameReader::kBad)
			return 0;
		if (state == kit::FrameReader::kComplete) {
			if (inFrame > KIT_REMOTE_HEADER_SIZE + KIT_REMOTE_MAX_MESSAGE)
				abort();
			BMessage message;
			reader.Message(&message);
			reader.Reset();
			inFrame = 0;
		} else if (used < given)
			abort(); // a reader that needs more takes all it is given
	}
	return 0;
}
