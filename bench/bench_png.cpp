// Writing a 1920 x 1200 window as PNG against libpng driven directly on the
// same pixels with chosen filter and zlib settings, so that the kit's
// choice can be set beside the fastest lossless ones.
#include <benchmark/benchmark.h>

#include <png.h>
#include <stdio.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include <View.h>
#include <Window.h>
#include <kit/Observe.h>

namespace {

const int kWidth = 1920;
const int kHeight = 1200;

// Something like a page of mail: a light background, boxes, and rows of
// short dark strokes where text would be.
class PageView : public BView {
public:
	PageView(BRect frame) : BView(frame, "page", B_FOLLOW_ALL, B_WILL_DRAW) {}
	void Draw(BRect) override
	{
		SetHighColor(250, 250, 246);
		FillRect(Bounds());
		SetHighColor(220, 230, 240);
		FillRect(BRect(40, 40, kWidth - 40, 160));
		uint32 seed = 7;
		for (int y = 200; y < kHeight - 40; y += 18) {
			for (int x = 60; x < kWidth - 80;) {
				seed = seed * 1103515245 + 12345;
				int word = 10 + (int)(seed >> 16) % 60;
				SetHighColor(20 + (seed >> 8) % 40, 20, 30);
				for (int row = 0; row < 10; row += 2)
					StrokeLine(BPoint(x, y + row), BPoint(x + word, y + row));
				x += word + 8;
			}
		}
	}
};

BWindow* PageWindow()
{
	static BWindow* window = [] {
		BWindow* w = new BWindow(BRect(0, 0, kWidth - 1, kHeight - 1), "png", B_TITLED_WINDOW, 0);
		w->AddChild(new PageView(w->Bounds()));
		w->Show();
		kit_window_sync(w);
		return w;
	}();
	return window;
}

std::string OutputPath()
{
	return "/tmp/bench-png-" + std::to_string(getpid()) + ".png";
}

void BM_KitWritePNG(benchmark::State& state)
{
	BWindow* window = PageWindow();
	std::string path = OutputPath();
	for (auto _ : state) {
		if (kit_window_write_png(window, path.c_str()) != B_OK) {
			state.SkipWithError("the kit could not write the PNG");
			break;
		}
	}
	FILE* file = fopen(path.c_str(), "rb");
	if (file != NULL) {
		fseek(file, 0, SEEK_END);
		state.counters["bytes"] = (double)ftell(file);
		fclose(file);
	}
	unlink(path.c_str());
}
BENCHMARK(BM_KitWritePNG)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writes the rows with libpng; the size of the file, or -1.
long WriteWithLibpng(const char* path, std::vector<png_bytep>& rows, int32 width, int filter,
	int level, int strategy)
{
	FILE* file = fopen(path, "wb");
	if (file == NULL)
		return -1;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
	png_infop info = png != NULL ? png_create_info_struct(png) : NULL;
	if (info == NULL || setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, info != NULL ? &info : NULL);
		fclose(file);
		return -1;
	}
	png_init_io(png, file);
	png_set_filter(png, 0, filter);
	png_set_compression_level(png, level);
	png_set_compression_strategy(png, strategy);
	png_set_IHDR(png, info, width, (png_uint_32)rows.size(), 8, PNG_COLOR_TYPE_RGBA,
		PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	png_write_image(png, rows.data());
	png_write_end(png, NULL);
	png_destroy_write_struct(&png, &info);
	long bytes = ftell(file);
	return fclose(file) == 0 ? bytes : -1;
}

// Peer: libpng on the same pixels; arguments are the filter and the zlib
// level and strategy.
void BM_PeerLibpng(benchmark::State& state)
{
	BWindow* window = PageWindow();
	int32 width, height, bytesPerRow;
	const uint8* pixels = kit_window_frame_buffer(window, &width, &height, &bytesPerRow);
	std::vector<png_bytep> rows(height);
	for (int32 y = 0; y < height; y++)
		rows[y] = (png_bytep)(pixels + (size_t)y * bytesPerRow);
	std::string path = OutputPath();
	long bytes = 0;
	for (auto _ : state) {
		bytes = WriteWithLibpng(path.c_str(), rows, width, (int)state.range(0), (int)state.range(1),
			(int)state.range(2));
		if (bytes < 0) {
			state.SkipWithError("libpng failed");
			break;
		}
	}
	state.counters["bytes"] = (double)bytes;
	unlink(path.c_str());
}
BENCHMARK(BM_PeerLibpng)
	->ArgNames({"filter", "level", "strategy"})
	->Args({PNG_FILTER_NONE, 0, Z_DEFAULT_STRATEGY})
	->Args({PNG_FILTER_NONE, 1, Z_DEFAULT_STRATEGY})
	->Args({PNG_FILTER_SUB, 1, Z_DEFAULT_STRATEGY})
	->Args({PNG_FILTER_UP, 1, Z_DEFAULT_STRATEGY})
	->Args({PNG_FILTER_SUB, 1, Z_RLE})
	->Args({PNG_FILTER_UP, 1, Z_RLE})
	->Args({PNG_FILTER_NONE, 1, Z_RLE})
	->Args({PNG_ALL_FILTERS, 6, Z_DEFAULT_STRATEGY})
	->Unit(benchmark::kMillisecond)
	->UseRealTime();

} // namespace

BENCHMARK_MAIN();
