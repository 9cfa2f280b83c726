// Any bytes as a picture a page carries, encoded and as a data: URL: the
// decoders must end in bounded time, keep within the pixel bounds and keep
// no memory of a picture they refuse.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "browser/PageImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	kit::PageImage image;
	status_t status = image.SetToBytes(data, size);
	if (status != B_OK && (image.Pixels() != NULL || image.Width() != 0))
		abort();
	if (status == B_OK && (int64)image.Width() * image.Height() > kit::PageImage::kMaxPixels)
		abort();
	std::string url("data:image/png;base64,");
	url.append((const char*)data, size);
	image.SetToDataURL(url.c_str());
	return 0;
}
