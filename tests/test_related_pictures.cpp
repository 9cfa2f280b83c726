// The pictures of a multipart/related drawn in place: which references are
// rewritten into data: URLs, which stay, and the bounds that hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/related_pictures.h"

namespace {

// The signature and "IHDR" make twelve bytes, a multiple of three, so the base64 in kPNGURL ends
// without padding. The seven bytes of kGIF leave one over, and kGIFURL ends in "==": the two URLs
// cover both endings.
const std::string kPNG = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR";
const char kPNGURL[] = "data:image/png;base64,iVBORw0KGgpJSERS";
const std::string kGIF = "GIF89a!";
const char kGIFURL[] = "data:image/gif;base64,R0lGODlhIQ==";

relatedpictures::Picture picture(const std::string& id, const std::string& location,
	const std::string& type, const std::string& bytes)
{
	return relatedpictures::Picture{id, location, type,
		std::vector<char>(bytes.begin(), bytes.end())};
}

// The pictures are put into a copy of the page, in place, so the caller can still compare the
// result with its own string. The count is handed out only when asked for; an empty base means
// that locations are matched as they are written.
std::string rewritten(const std::string& page,
	const std::vector<relatedpictures::Picture>& pictures, const std::string& base = "",
	size_t* count = NULL)
{
	std::vector<char> bytes(page.begin(), page.end());
	size_t inlined = relatedpictures::inline_pictures(&bytes, pictures, base);
	if (count != NULL)
		*count = inlined;
	return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(RelatedPictures, RewritesTheReferencesToTheMessagesOwnPictures)
{
	// "Case@X" and "case@x" differ only in case and hold different pictures, so the URL in the
	// result tells which of them was taken. The picture known by its location has an empty id,
	// which the bare "cid:" further down must not match.
	const std::vector<relatedpictures::Picture> pictures = {
		picture("logo@example.org", "", "image/png", kPNG),
		picture("Case@X", "", "image/gif", kGIF),
		picture("case@x", "", "image/png", kPNG),
		picture("", "images/banner.gif?v=1&w=2", "image/gif", kGIF),
		picture("text@x", "", "text/plain", "plain words"),
		picture("svg@x", "", "image/svg+xml", "<svg/>"),
		picture("misnamed@x", "", "application/octet-stream", kGIF),
	};
	const std::string png = kPNGURL, gif = kGIFURL;
	const struct {
		const char* name;
		std::string page;
		// An empty result means that the page must come back byte for byte as it went in.
		std::string result;
	} cases[] = {
		{"src by cid", "<img src=\"cid:logo@example.org\">", "<img src=\"" + png + "\">"},
		{"the scheme in any case, the id percent-encoded", "<IMG SRC='CID:logo%40example.org'>",
			"<IMG SRC='" + png + "'>"},
		{"unquoted, spaces around =", "<img src = cid:logo@example.org alt=x>",
			"<img src = \"" + png + "\" alt=x>"},
		{"an exact id before one of another case",
			"<img src=\"cid:case@x\"><img src=\"cid:CASE@x\">",
			"<img src=\"" + png + "\"><img src=\"" + gif + "\">"},
		{"background attribute and CSS url()",
			"<td background=\"cid:logo@example.org\" style=\"background:url( "
			"'cid:logo@example.org' )\">"
			"<style>p{background-image:url(cid:logo@example.org)}</style>",
			"<td background=\"" + png + "\" style=\"background:url( '" + png
				+ "' )\">"
				  "<style>p{background-image:url(\""
				+ png + "\")}</style>"},
		{"by Content-Location, with a character reference",
			"<img src=\"images/banner.gif?v=1&amp;w=2\">", "<img src=\"" + gif + "\">"},
		{"a picture's type told by its bytes", "<img src=cid:misnamed@x>",
			"<img src=\"" + gif + "\">"},
		// A data: URL's ";" would end an unquoted url(...) and its declaration.
		{"an unquoted url() gets the quotes its tag leaves free",
			"<p style=\"background:url(cid:case@x)\"><p style='background:url(cid:case@x)'>",
			"<p style=\"background:url('" + png + "')\"><p style='background:url(\"" + png
				+ "\")'>"},
		{"a url() quoted with character references",
			"<td style=\"background:url(&quot;cid:case@x&quot;)\">",
			"<td style=\"background:url('" + png + "')\">"},
		// What stays: other attributes, text, ids the message lacks, parts that
		// are no picture the stand-in draws, and a value that never ends.
		{"no other attribute or text",
			"<a href=\"cid:logo@example.org\">cid:logo@example.org src=cid:logo@example.org</a>"
			"<img alt=\"src=cid:logo@example.org\"><img data-src=\"cid:logo@example.org\">",
			""},
		{"no unknown id, no empty one",
			"<img src=\"cid:other@x\"><img src=\"cid:\"><img src=cid:<>>", ""},
		{"no part that is not a picture", "<img src=\"cid:text@x\"><img src=\"cid:svg@x\">", ""},
		{"no location but the exact one", "<img src=\"images/banner.gif\">", ""},
		{"an unterminated value", "<img src=\"cid:logo@example.org", ""},
	};
	for (const auto& c : cases) {
		// One assertion serves the whole table, so the trace is what tells which row failed.
		SCOPED_TRACE(c.name);
		EXPECT_EQ(rewritten(c.page, pictures), c.result.empty() ? c.page : c.result);
	}
}

// Content-Location references as RFC 2557 reads them: relative ones after
// the page's base.
TEST(RelatedPictures, ResolvesLocationsAgainstTheBase)
{
	// A plain relative location replaces whatever follows the last slash of the base: "img/a.gif"
	// against ".../news/index.html" drops "index.html" and keeps "news/". One leading slash keeps
	// only the scheme and host, two keep only the scheme. A base that ends at its host gets the
	// slash it lacks.
	const struct {
		const char* location;
		const char* base;
		const char* resolved;
	} cases[] = {
		{"img/a.gif", "http://example.com/news/index.html", "http://example.com/news/img/a.gif"},
		{"/img/a.gif", "http://example.com/news/index.html", "http://example.com/img/a.gif"},
		{"//cdn.example.com/a.gif", "https://example.com/news/", "https://cdn.example.com/a.gif"},
		{"a.gif", "http://example.com", "http://example.com/a.gif"},
		{"HTTP://other.example/a.gif", "http://example.com/", "HTTP://other.example/a.gif"},
		{"a.gif", "", "a.gif"},
		{"a.gif", "news/index.html", "a.gif"}, // a base without a scheme is none
		{"", "http://example.com/", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.location) + " against " + c.base);
		EXPECT_EQ(relatedpictures::resolved_location(c.location, c.base), c.resolved);
	}

	// The part gives its location in full, while the page names it in two shorter ways. Both
	// resolve to the same URL against this base, so both are replaced.
	const std::vector<relatedpictures::Picture> pictures = {
		picture("", "http://example.com/news/img/a.gif", "image/gif", kGIF)};
	const std::string base = "http://example.com/news/index.html";
	EXPECT_EQ(rewritten("<img src=\"img/a.gif\"><img src=\"/news/img/a.gif\">", pictures, base),
		std::string("<img src=\"") + kGIFURL + "\"><img src=\"" + kGIFURL + "\">");
	EXPECT_EQ(rewritten("<img src=\"img/a.gif\">", pictures, "http://example.com/other/"),
		"<img src=\"img/a.gif\">");
}

TEST(RelatedPictures, KeepsWithinThePictureBounds)
{
	// The filler brings the picture to exactly kMaxPictureBytes, signature included, which is
	// still allowed. The second picture is one byte longer and so the smallest that is refused.
	std::string big = kPNG + std::string(relatedpictures::kMaxPictureBytes - kPNG.size(), 'x');
	std::vector<relatedpictures::Picture> pictures = {
		picture("big@x", "", "image/png", big),
		picture("too-big@x", "", "image/png", big + "x"),
	};
	size_t count = 0;
	std::string page = rewritten("<img src=cid:too-big@x>", pictures, "", &count);
	EXPECT_EQ(count, 0u);
	EXPECT_EQ(page, "<img src=cid:too-big@x>");

	// Every reference counts: four of the biggest pictures are all a page
	// gets, the fifth stays a placeholder.
	std::string references;
	// The same picture is named five times. Were it charged to the total only once, all five would
	// be drawn and the page would grow with each reference.
	for (int i = 0; i < 5; i++)
		references += "<img src=cid:big@x>";
	page = rewritten(references, pictures, "", &count);
	EXPECT_EQ(count, relatedpictures::kMaxAllPictureBytes / relatedpictures::kMaxPictureBytes);
	// The tail compared is the 19 characters of one reference, so it is the last one that stayed:
	// the total is spent in page order.
	EXPECT_EQ(page.compare(page.size() - 19, 19, "<img src=cid:big@x>"), 0);
	// Base64 turns three bytes into four, so the page grows by more than the pictures' own bytes
	// and has a bound of its own.
	EXPECT_LE(page.size(), relatedpictures::kMaxPageBytes);
}
