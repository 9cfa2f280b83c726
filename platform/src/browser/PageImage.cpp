/*
 * Decodes a data URL or raw encoded bytes into one RGBA buffer. SetToDataURL undoes the URL's
 * base64 or percent coding and hands the bytes to SetToBytes, which picks a decoder by the leading
 * signature. Each decoder learns the picture's size from its library, has Allocate check the
 * bounds and take the buffer, and only then writes pixels. A failed decode ends in Reset, while
 * fCost keeps what was charged. The JPEG path leaves its library by longjmp on errors; the other
 * two go by return codes.
 */
#include "browser/PageImage.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <new>

#include <kit/Digits.h>

#include "browser/PageLibraries.h"

namespace kit {

namespace {

	// Base64 with blanks between (as pages wrap it), up to the first "=".
	bool decode_base64(const char* p, std::vector<uint8>* out)
	{
		// Four digits of six bits make three bytes: "TWFu" is 19, 22, 5, 46, which gives 77, 97,
		// 110.
		uint32 bits = 0;
		int count = 0;
		for (; *p != '\0' && *p != '='; p++) {
			if (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')
				continue;
			int value = kit_base64_digit(*p, true);
			if (value < 0)
				return false;
			bits = (bits << 6) | (uint32)value;
			if (++count == 4) {
				out->push_back((uint8)(bits >> 16));
				out->push_back((uint8)(bits >> 8));
				out->push_back((uint8)bits);
				bits = 0;
				count = 0;
			}
			if (out->size() > PageImage::kMaxEncodedBytes)
				return false;
		}
		// One digit left over holds six bits, too few for a byte, so the text is broken.
		if (count == 1)
			return false;
		// Two digits hold 12 bits, of which the low 4 are padding; three hold 18, so the first
		// byte sits above the low 10 and the second above the low 2. "TQ" is 1232, and 1232 >> 4
		// is 77.
		if (count >= 2)
			out->push_back((uint8)(bits >> (count == 2 ? 4 : 10)));
		if (count == 3)
			out->push_back((uint8)(bits >> 2));
		return true;
	}

	// "%41" becomes the byte 65; a "%" without two hex digits after it is kept as it stands.
	bool decode_percent(const char* p, std::vector<uint8>* out)
	{
		for (; *p != '\0'; p++) {
			if (*p == '%' && kit_hex_digit(p[1]) >= 0 && kit_hex_digit(p[2]) >= 0) {
				out->push_back((uint8)(kit_hex_digit(p[1]) * 16 + kit_hex_digit(p[2])));
				p += 2;
			} else
				out->push_back((uint8)*p);
			if (out->size() > PageImage::kMaxEncodedBytes)
				return false;
		}
		return true;
	}

	// The manager must stay the first member: the callbacks get a pointer to it from libjpeg and
	// cast that to the whole struct to reach the jump point.
	struct JpegError {
		jpeg_error_mgr manager;
		jmp_buf jump;
	};

	// Called by the decoder as it reads; ends a picture whose scans would
	// take longer than any real one.
	void jpeg_progress(j_common_ptr common)
	{
		j_decompress_ptr info = reinterpret_cast<j_decompress_ptr>(common);
		int64 scans = info->input_scan_number;
		int64 pixels = (int64)info->image_width * info->image_height;
		// A picture of 16 << 20 pixels may take 16 scans, exactly kMaxScanWork, and is ended at
		// the 17th; a small one is stopped by kMaxScans instead.
		if (scans > PageImage::kMaxScans || scans * pixels > PageImage::kMaxScanWork)
			longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
	}

	// libjpeg requires that error_exit does not return, and its default one exits the process.
	void jpeg_fail(j_common_ptr info)
	{
		longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
	}

	// Warnings are dropped, so damage that libjpeg can recover from still yields a picture.
	void jpeg_quiet(j_common_ptr, int)
	{
	}

	struct GifInput {
		const uint8* bytes;
		size_t length;
		size_t position;
	};

	// Gives fewer bytes than wanted at the end of the input, which giflib takes as a failed read.
	int gif_read(GifFileType* file, GifByteType* buffer, int wanted)
	{
		GifInput* input = static_cast<GifInput*>(file->UserData);
		size_t left = input->length - input->position;
		size_t count = (size_t)wanted < left ? (size_t)wanted : left;
		memcpy(buffer, input->bytes + input->position, count);
		input->position += count;
		return (int)count;
	}

} // namespace

status_t PageImage::Allocate(int64 width, int64 height)
{
	if (width <= 0 || height <= 0)
		return B_BAD_DATA;
	// The sides are tested first, so the products stay within 8192 * 8192 and cannot overflow.
	if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels
		|| width * height > fMaxPixels)
		return B_NO_MEMORY;
	try {
		// Zero is transparent black, which DecodeGIF relies on for the pixels it leaves unwritten.
		fPixels.assign((size_t)(width * height * 4), 0);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	fCost += width * height;
	fWidth = (int32)width;
	fHeight = (int32)height;
	return B_OK;
}

void PageImage::Reset()
{
	fWidth = fHeight = 0;
	// clear() would keep the capacity: a broken picture's memory must go.
	std::vector<uint8>().swap(fPixels);
}

status_t PageImage::SetToDataURL(const char* url, int64 maxPixels)
{
	// Done before the first return, so a refused URL leaves neither the previous picture nor its
	// cost.
	Reset();
	fCost = 0;
	if (url == NULL || strncasecmp(url, "data:", 5) != 0)
		return B_UNSUPPORTED;
	const char* comma = strchr(url, ',');
	if (comma == NULL)
		return B_BAD_DATA;
	std::string header(url + 5, comma - (url + 5));
	bool base64 = header.size() >= 7
		&& strcasecmp(header.c_str() + header.size() - 7, ";base64") == 0;
	std::vector<uint8> bytes;
	bool decoded = base64 ? decode_base64(comma + 1, &bytes) : decode_percent(comma + 1, &bytes);
	// Both decoders return false for two reasons; only the one for length leaves more than
	// kMaxEncodedBytes in the buffer.
	if (!decoded)
		return bytes.size() > kMaxEncodedBytes ? B_NO_MEMORY : B_BAD_DATA;
	return SetToBytes(bytes.data(), bytes.size(), maxPixels);
}

status_t PageImage::SetToBytes(const uint8* bytes, size_t length, int64 maxPixels)
{
	Reset();
	fCost = 0;
	fMaxPixels = maxPixels;
	if (length > kMaxEncodedBytes)
		return B_NO_MEMORY;
	status_t status = B_UNSUPPORTED;
	// The signature alone decides: the media type in a data URL is not looked at.
	if (length >= 8 && memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
		status = DecodePNG(bytes, length);
	else if (length >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
		status = DecodeJPEG(bytes, length);
	else if (length >= 6 && (memcmp(bytes, "GIF87a", 6) == 0 || memcmp(bytes, "GIF89a", 6) == 0))
		status = DecodeGIF(bytes, length);
	if (status != B_OK)
		Reset();
	return status;
}

status_t PageImage::DecodePNG(const uint8* bytes, size_t length)
{
	const PngLibrary* png = png_library();
	if (png == NULL)
		return B_UNSUPPORTED;
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	if (!png->png_image_begin_read_from_memory(&image, bytes, length))
		return B_BAD_DATA;
	image.format = PNG_FORMAT_RGBA;
	status_t status = Allocate(image.width, image.height);
	if (status != B_OK) {
		png->png_image_free(&image);
		return status;
	}
	// A row stride of 0 means rows packed without gaps, as Allocate sized them. On success libpng
	// frees the image's state itself.
	if (!png->png_image_finish_read(&image, NULL, fPixels.data(), 0, NULL)) {
		png->png_image_free(&image);
		return B_BAD_DATA;
	}
	return B_OK;
}

status_t PageImage::DecodeJPEG(const uint8* bytes, size_t length)
{
	const JpegLibrary* jpeg = jpeg_library();
	if (jpeg == NULL)
		return B_UNSUPPORTED;
	jpeg_decompress_struct info;
	JpegError error;
	info.err = jpeg->jpeg_std_error(&error.manager);
	error.manager.error_exit = jpeg_fail;
	error.manager.emit_message = jpeg_quiet;
	jpeg_progress_mgr progress;
	progress.progress_monitor = jpeg_progress;
	// Set before the jump point: the state longjmp comes back to.
	volatile status_t status = B_BAD_DATA;
	if (setjmp(error.jump) != 0) {
		jpeg->jpeg_destroy_decompress(&info);
		// Once Allocate has succeeded status is B_OK, so a later jump must be turned into an error
		// here.
		return status == B_OK ? B_BAD_DATA : status;
	}
	jpeg->jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info));
	// Creating the decompressor clears the struct except for err, so err is set before it and
	// progress after.
	info.progress = &progress;
	jpeg->jpeg_mem_src(&info, bytes, (unsigned long)length);
	if (jpeg->jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
		jpeg->jpeg_destroy_decompress(&info);
		return B_BAD_DATA;
	}
	info.out_color_space = JCS_EXT_RGBA;
	status = Allocate(info.image_width, info.image_height);
	if (status != B_OK) {
		jpeg->jpeg_destroy_decompress(&info);
		return status;
	}
	jpeg->jpeg_start_decompress(&info);
	// The buffer was sized from the header, so the rows about to be written must match it exactly.
	if (info.output_width != (JDIMENSION)fWidth || info.output_height != (JDIMENSION)fHeight
		|| info.output_components != 4) {
		jpeg->jpeg_destroy_decompress(&info);
		return B_BAD_DATA;
	}
	while (info.output_scanline < info.output_height) {
		JSAMPROW row = &fPixels[(size_t)info.output_scanline * fWidth * 4];
		jpeg->jpeg_read_scanlines(&info, &row, 1);
	}
	jpeg->jpeg_finish_decompress(&info);
	jpeg->jpeg_destroy_decompress(&info);
	return B_OK;
}

// The first frame only: an animation's later frames are never decoded.
status_t PageImage::DecodeGIF(const uint8* bytes, size_t length)
{
	const GifLibrary* giflib = gif_library();
	if (giflib == NULL)
		return B_UNSUPPORTED;
	GifInput input = {bytes, length, 0};
	int error = 0;
	GifFileType* gif = giflib->DGifOpen(&input, gif_read, &error);
	if (gif == NULL)
		return B_BAD_DATA;
	status_t status = B_BAD_DATA;
	int transparent = -1;
	GifRecordType record;
	while (giflib->DGifGetRecordType(gif, &record) == GIF_OK && record != TERMINATE_RECORD_TYPE) {
		if (record == EXTENSION_RECORD_TYPE) {
			int code;
			GifByteType* extension = NULL;
			if (giflib->DGifGetExtension(gif, &code, &extension) != GIF_OK)
				break;
			while (extension != NULL) {
				if (code == GRAPHICS_EXT_FUNC_CODE && extension[0] >= 4) {
					GraphicsControlBlock control;
					if (giflib->DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK)
						transparent = control.TransparentColor;
				}
				// A failed read ends this loop and marks the record as the terminator, so that the
				// outer loop stops too.
				if (giflib->DGifGetExtensionNext(gif, &extension) != GIF_OK) {
					extension = NULL;
					record = TERMINATE_RECORD_TYPE;
				}
			}
			if (record == TERMINATE_RECORD_TYPE)
				break;
			continue;
		}
		if (record != IMAGE_DESC_RECORD_TYPE || giflib->DGifGetImageDesc(gif) != GIF_OK)
			break;
		const GifImageDesc& frame = gif->Image;
		ColorMapObject* colors = frame.ColorMap != NULL ? frame.ColorMap : gif->SColorMap;
		// The canvas is the logical screen, or the frame's own size where the screen gives none;
		// the frame is placed on it at Left and Top.
		int64 width = gif->SWidth > 0 ? gif->SWidth : frame.Width;
		int64 height = gif->SHeight > 0 ? gif->SHeight : frame.Height;
		if (colors == NULL || frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0
			|| frame.Top < 0) {
			status = B_BAD_DATA;
			break;
		}
		if (frame.Width > kMaxSide || frame.Height > kMaxSide) {
			status = B_NO_MEMORY;
			break;
		}
		status = Allocate(width, height);
		if (status != B_OK)
			break;
		std::vector<GifPixelType> line(frame.Width);
		// Interlaced rows come in four passes.
		static const int kStart[] = {0, 4, 2, 1};
		// For a height of 10 the passes give rows 0 and 8, then 4, then 2 and 6, then the odd
		// ones.
		static const int kStep[] = {8, 8, 4, 2};
		int passes = frame.Interlace ? 4 : 1;
		for (int pass = 0; pass < passes && status == B_OK; pass++) {
			int start = frame.Interlace ? kStart[pass] : 0;
			int step = frame.Interlace ? kStep[pass] : 1;
			for (int row = start; row < frame.Height; row += step) {
				if (giflib->DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) {
					status = B_BAD_DATA;
					break;
				}
				int64 y = frame.Top + row;
				// Checked after the line is read: giflib hands lines out in sequence, so rows
				// below the canvas must still be consumed.
				if (y >= fHeight)
					continue;
				for (int x = 0; x < frame.Width; x++) {
					int64 px = frame.Left + x;
					int index = line[x];
					// Pixels right of the canvas, transparent ones and indexes past the colour map
					// stay transparent.
					if (px >= fWidth || index == transparent || index >= colors->ColorCount)
						continue;
					uint8* pixel = &fPixels[((size_t)y * fWidth + px) * 4];
					pixel[0] = colors->Colors[index].Red;
					pixel[1] = colors->Colors[index].Green;
					pixel[2] = colors->Colors[index].Blue;
					pixel[3] = 255;
				}
			}
		}
		// Leaving after the first image is what keeps later frames undecoded.
		break;
	}
	giflib->DGifCloseFile(gif, &error);
	return status;
}

} // namespace kit
