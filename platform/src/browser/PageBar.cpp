/*
 * Keeps what a strip at the top of a view should say and paints it there: a link, a count of
 * remote pictures, a zoom percentage and a search with its matches. The setters store a value and
 * call Changed, which only marks the strip for redrawing; Draw later paints from the fields, and
 * Text gives the content uncut as one string. A link takes the place of the picture note.
 * ElideMiddle and FitLink get widths from functions passed in, so they depend on neither view nor
 * font.
 */
#include "browser/PageBar.h"

#include <Font.h>
#include <View.h>

namespace kit {

namespace {

	const char* kEllipsis = "\xe2\x80\xa6";
	const float kMargin = 8;
	const float kGap = 12;
	const float kFieldWidth = 180;

	// In UTF-8 the bytes of a character after its first have the top bits 10; text must not be cut
	// in front of one.
	bool continuation(char c)
	{
		return ((unsigned char)c & 0xc0) == 0x80;
	}

	struct Colors {
		rgb_color back, line, text, field, warning;
	};

	// The replicant's own grey, with a line under it.
	const Colors kColors = {make_color(216, 216, 216), make_color(168, 168, 168),
		make_color(32, 32, 32), make_color(255, 255, 255), make_color(160, 0, 0)};
	const rgb_color kWarningBack = make_color(255, 224, 220);
	const rgb_color kWarningLine = make_color(200, 40, 30);

	std::string warning_text(const PageLink& link)
	{
		return "Warning: not " + link.claimed + " \xe2\x80\x94 ";
	}

} // namespace

PageBar::PageBar(BView* view) : fView(view)
{
}

void PageBar::Changed()
{
	// BRect edges are inclusive, so this covers rows 0 to kHeight - 1 and leaves the page below
	// alone.
	if (fView != NULL)
		fView->Invalidate(BRect(0, 0, fView->Bounds().right, kHeight - 1));
}

void PageBar::SetLink(const PageLink& link)
{
	// The same link set again causes no redraw. The claimed name is compared too, since the
	// warning prints it.
	if (fHasLink && link.Whole() == fLink.Whole() && link.claimed == fLink.claimed)
		return;
	fHasLink = true;
	fLink = link;
	Changed();
}

void PageBar::ClearLink()
{
	if (!fHasLink)
		return;
	fHasLink = false;
	fLink = PageLink();
	Changed();
}

void PageBar::SetRemotePictures(int32 count)
{
	if (count == fRemotePictures)
		return;
	fRemotePictures = count;
	Changed();
}

void PageBar::SetZoom(int32 percent)
{
	if (percent == fZoom)
		return;
	fZoom = percent;
	Changed();
}

void PageBar::OpenFind()
{
	if (fFindOpen)
		return;
	fFindOpen = true;
	Changed();
}

void PageBar::CloseFind()
{
	if (!fFindOpen)
		return;
	fFindOpen = false;
	// OpenFind resets nothing itself, so the search is emptied here for the next time.
	fFindText.clear();
	fMatch = fMatches = 0;
	Changed();
}

void PageBar::SetFindText(const std::string& text)
{
	// The counts stay those of the former text until SetMatches brings new ones.
	fFindText = text;
	Changed();
}

void PageBar::SetMatches(int32 current, int32 count)
{
	fMatch = current;
	fMatches = count;
	Changed();
}

std::string PageBar::PicturesText() const
{
	if (fRemotePictures <= 0)
		return std::string();
	return std::to_string(fRemotePictures)
		+ (fRemotePictures == 1 ? " remote picture not loaded" : " remote pictures not loaded");
}

std::string PageBar::MatchesText() const
{
	if (fFindText.empty())
		return std::string();
	if (fMatches == 0)
		return "No matches";
	return std::to_string(fMatch) + " of " + std::to_string(fMatches);
}

std::string PageBar::Text() const
{
	std::string text;
	auto add = [&](const std::string& piece) {
		if (piece.empty())
			return;
		if (!text.empty())
			text += "  ";
		text += piece;
	};
	// Empty pieces are skipped. A search for cat at match 3 of 7, with no link or pictures and a
	// zoom of 150, reads "Find: cat  3 of 7  150%".
	if (fFindOpen) {
		add("Find: " + fFindText);
		add(MatchesText());
	}
	if (fHasLink)
		add((fLink.Warns() ? warning_text(fLink) : std::string()) + fLink.Whole());
	else
		add(PicturesText());
	if (fZoom != 100)
		add(std::to_string(fZoom) + "%");
	return text;
}

std::string PageBar::ElideMiddle(const std::string& text, float width,
	const std::function<float(const std::string&)>& measure)
{
	if (measure(text) <= width)
		return text;
	// Drop characters from the middle outwards, alternately after and
	// before it, keeping each side whole characters.
	size_t head = text.size() / 2, tail = text.size() / 2;
	// Step back to the start of a character, so that neither half begins inside one.
	while (head > 0 && continuation(text[head]))
		head--;
	tail = head;
	bool fromHead = false;
	for (;;) {
		std::string shown = text.substr(0, head) + kEllipsis + text.substr(tail);
		// With both sides used up, the bare ellipsis is returned even if it is wider than width.
		// With each character and the ellipsis 1 wide and width 5, "abcdefgh" drops e, d, f and c,
		// and keeps ab and gh around the ellipsis.
		if (measure(shown) <= width || (head == 0 && tail == text.size()))
			return head == 0 && tail == text.size() ? std::string(kEllipsis) : shown;
		// Once one side is used up the other goes on alone. If tail is at the end, head is above 0
		// here, or the test above would have returned.
		if ((fromHead && head > 0) || tail == text.size()) {
			do
				head--;
			while (head > 0 && continuation(text[head]));
		} else {
			do
				tail++;
			while (tail < text.size() && continuation(text[tail]));
		}
		fromHead = !fromHead;
	}
}

void PageBar::FitLink(PageLink* link, float width,
	const std::function<float(const std::string&)>& plain,
	const std::function<float(const std::string&)>& bold)
{
	float before = plain(link->before), host = bold(link->host), after = plain(link->after);
	if (before + host + after <= width)
		return;
	float ellipsis = plain(kEllipsis);
	// The host is cut only when it alone is too wide, and then it is shown without the other
	// parts.
	if (host > width) {
		link->host = ElideMiddle(link->host, width, bold);
		link->before.clear();
		link->after.clear();
		return;
	}
	// The path gives way first, down to a few characters of it.
	float room = width - host - before;
	// Take width 100, host 40 and an ellipsis 5 wide. With before at 10, room is 50, at least 20,
	// so the path is cut to 50. With before at 50, room is 10: the path gets up to 20 and before
	// the 40 or more then left.
	if (room >= 4 * ellipsis || link->after.empty()) {
		link->after = ElideMiddle(link->after, room > 0 ? room : 0, plain);
		if (room >= 0)
			return;
	}
	link->after = ElideMiddle(link->after, 4 * ellipsis, plain);
	float left = width - host - plain(link->after);
	link->before = ElideMiddle(link->before, left > 0 ? left : 0, plain);
	// ElideMiddle may return an ellipsis wider than what is left; then this part goes entirely.
	if (plain(link->before) > left)
		link->before.clear();
}

void PageBar::Draw(BRect updateRect)
{
	if (fView == NULL || updateRect.top >= kHeight)
		return;
	float right = fView->Bounds().right;
	bool warns = fHasLink && fLink.Warns();
	fView->SetDrawingMode(B_OP_COPY);
	fView->SetHighColor(warns ? kWarningBack : kColors.back);
	fView->FillRect(BRect(0, 0, right, kHeight - 2));
	fView->SetHighColor(warns ? kWarningLine : kColors.line);
	fView->FillRect(BRect(0, kHeight - 1, right, kHeight - 1));

	BFont plain(be_plain_font), bold(be_bold_font);
	font_height height;
	plain.GetHeight(&height);
	// Centres the text's height in the rows above the line, cut to a whole number.
	float baseline = (int)((kHeight - 1 - height.ascent - height.descent) / 2 + height.ascent);
	auto plainWidth = [&](const std::string& s) { return plain.StringWidth(s.c_str()); };
	auto boldWidth = [&](const std::string& s) { return bold.StringWidth(s.c_str()); };
	float x = kMargin;
	fView->SetDrawingMode(B_OP_OVER);
	auto draw = [&](const std::string& text, const BFont& font, rgb_color color) {
		fView->SetFont(&font);
		fView->SetHighColor(color);
		fView->DrawString(text.c_str(), BPoint(x, baseline));
		x += font.StringWidth(text.c_str());
	};

	float end = right - kMargin;
	if (fZoom != 100) {
		std::string zoom = std::to_string(fZoom) + "%";
		float width = plainWidth(zoom);
		float at = end - width;
		// draw writes at x and moves it on, so x is lent to the right edge and then restored. end
		// moves left so that the link or the picture note stops before the zoom.
		std::swap(x, at);
		draw(zoom, plain, kColors.text);
		std::swap(x, at);
		end -= width + kGap;
	}
	if (fFindOpen) {
		draw("Find:", plain, kColors.text);
		x += 6;
		BRect field(x, 4, x + kFieldWidth, kHeight - 6);
		fView->SetDrawingMode(B_OP_COPY);
		fView->SetHighColor(kColors.field);
		fView->FillRect(field);
		fView->SetHighColor(kColors.line);
		fView->StrokeRect(field);
		fView->SetDrawingMode(B_OP_OVER);
		// The end of a long search shows, where the reader types.
		std::string shown = fFindText;
		// The 10 leaves room for the 4 in front of the text and the caret behind it.
		while (plainWidth(shown) > kFieldWidth - 10 && !shown.empty()) {
			size_t cut = 1;
			while (cut < shown.size() && continuation(shown[cut]))
				cut++;
			shown.erase(0, cut);
		}
		x += 4;
		draw(shown, plain, kColors.text);
		fView->SetHighColor(kColors.text);
		fView->FillRect(BRect(x + 1, 7, x + 1, kHeight - 9));
		// Counted from the field's edge, not the text's end, so the matches keep their place as
		// the search grows.
		x = field.right + 8;
		std::string matches = MatchesText();
		if (!matches.empty())
			draw(matches, plain, fMatches == 0 ? kColors.warning : kColors.text);
		x += kGap;
	}
	if (fHasLink) {
		if (warns) {
			// The warning gets at most half of what is left, so a long claimed name cannot crowd
			// out the link.
			std::string warning = ElideMiddle(warning_text(fLink), (end - x) / 2, boldWidth);
			draw(warning, bold, kColors.warning);
		}
		// A copy, because FitLink shortens the parts, while fLink must stay whole for Text and for
		// the comparison in SetLink.
		PageLink shown = fLink;
		FitLink(&shown, end - x, plainWidth, boldWidth);
		draw(shown.before, plain, kColors.text);
		draw(shown.host, bold, kColors.text);
		draw(shown.after, plain, kColors.text);
	} else if (fRemotePictures > 0) {
		draw(ElideMiddle(PicturesText(), end - x, plainWidth), plain, kColors.text);
	}
}

} // namespace kit
