// The window's update pass and drawing primitives, each against a plain loop
// over an RGBA32 buffer of the same size as its peer: the kit's cost over
// writing the pixels directly is what clipping and regions add.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <algorithm>
#include <vector>

#include <View.h>
#include <Window.h>

namespace {

const int kWidth = 400;
const int kHeight = 300;

// Draws what the HTML view draws: a sunken frame 8 pixels inside its bounds.
class FramedView : public BView {
public:
	FramedView(BRect frame) : BView(frame, "framed", B_FOLLOW_ALL, B_WILL_DRAW) {}
	void Draw(BRect) override
	{
		BRect r = Bounds();
		r.InsetBy(8, 8);
		SetHighColor(190, 190, 190);
		StrokeLine(BPoint(r.left, r.top), BPoint(r.right, r.top));
		StrokeLine(BPoint(r.left, r.top), BPoint(r.left, r.bottom));
		SetHighColor(250, 250, 250);
		StrokeLine(BPoint(r.left, r.bottom), BPoint(r.right, r.bottom));
		StrokeLine(BPoint(r.right, r.top), BPoint(r.right, r.bottom));
		r.InsetBy(1, 1);
		SetHighColor(150, 150, 150);
		StrokeRect(r);
	}
};

void BM_UpdatePassWholeWindow(benchmark::State& state)
{
	BWindow* window = new BWindow(BRect(0, 0, kWidth - 1, kHeight - 1), "bench", B_TITLED_WINDOW,
		0);
	FramedView* view = new FramedView(BRect(0, 0, kWidth - 1, kHeight - 1));
	view->SetViewColor(216, 216, 216);
	window->AddChild(view);
	for (auto _ : state) {
		view->Invalidate();
		window->UpdateIfNeeded();
	}
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
	window->Quit();
}
BENCHMARK(BM_UpdatePassWholeWindow);

// Peer: fill the same pixels and draw the same frame straight into memory.
void BM_PeerDirectFillAndFrame(benchmark::State& state)
{
	std::vector<uint32_t> pixels(kWidth * kHeight);
	for (auto _ : state) {
		std::fill(pixels.begin(), pixels.end(), 0xffd8d8d8u);
		for (int x = 8; x <= kWidth - 9; x++) {
			pixels[8 * kWidth + x] = 0xffbebebeu;
			pixels[(kHeight - 9) * kWidth + x] = 0xfffafafau;
		}
		for (int y = 8; y <= kHeight - 9; y++) {
			pixels[y * kWidth + 8] = 0xffbebebeu;
			pixels[y * kWidth + kWidth - 9] = 0xfffafafau;
		}
		benchmark::DoNotOptimize(pixels.data());
	}
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PeerDirectFillAndFrame);

void BM_StrokeDiagonalLine(benchmark::State& state)
{
	BWindow* window = new BWindow(BRect(0, 0, kWidth - 1, kHeight - 1), "bench", B_TITLED_WINDOW,
		0);
	BView* view = new BView(BRect(0, 0, kWidth - 1, kHeight - 1), "v", B_FOLLOW_ALL, 0);
	window->AddChild(view);
	for (auto _ : state)
		view->StrokeLine(BPoint(0, 0), BPoint(kWidth - 1, kHeight - 1));
	state.SetItemsProcessed(state.iterations() * kWidth);
	window->Quit();
}
BENCHMARK(BM_StrokeDiagonalLine);

// Peer: the same Bresenham walk writing pixels with no clipping.
void BM_PeerDirectDiagonalLine(benchmark::State& state)
{
	std::vector<uint32_t> pixels(kWidth * kHeight);
	for (auto _ : state) {
		int dx = kWidth - 1, dy = kHeight - 1, error = dx - dy, x = 0, y = 0;
		while (true) {
			pixels[y * kWidth + x] = 0xff0000c8u;
			if (x == kWidth - 1 && y == kHeight - 1)
				break;
			int twice = 2 * error;
			if (twice > -dy) {
				error -= dy;
				x++;
			}
			if (twice < dx) {
				error += dx;
				y++;
			}
		}
		benchmark::DoNotOptimize(pixels.data());
	}
	state.SetItemsProcessed(state.iterations() * kWidth);
}
BENCHMARK(BM_PeerDirectDiagonalLine);

} // namespace

BENCHMARK_MAIN();
