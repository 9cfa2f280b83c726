/*
 * Supplies one style sheet as a constant, zero-terminated text; nothing here parses or applies it.
 * The header is included because its extern declaration gives the array external linkage: a const
 * at namespace scope is otherwise private to its source file, and users of the name would fail to
 * link. The rules are plain CSS, so which of two wins depends on specificity first and on their
 * order in the text second.
 */
#include "browser/DefaultStyleSheet.h"

namespace kit {

// The raw string hands backslashes, such as the one in \201C, to the CSS parser untouched.
// [hidden] and input[type=hidden] carry an attribute selector, so they outrank the plain element
// rules further down that set display again for table or input. Nested lists work the same way:
// "ol ul" outranks "ul" and takes its margins away, and three levels outrank two. Margins in em
// count from the element's own font size: under a 16px parent, h1 is 32px and its margin 0.67 *
// 32, about 21px.
const char kDefaultStyleSheet[] = R"css(
html, address, blockquote, body, center, dialog, div, figure, figcaption, footer, form,
header, hr, legend, listing, main, p, plaintext, pre, search, xmp,
article, aside, h1, h2, h3, h4, h5, h6, hgroup, nav, section,
dir, dd, dl, dt, menu, ol, ul, details, summary, fieldset, optgroup { display: block; }
area, base, basefont, datalist, head, link, meta, noembed, noframes, param, rp,
script, style, template, title, [hidden], noscript, iframe, object, embed, frameset, frame,
audio, video, canvas, input[type=hidden] { display: none; }
html { color: black; }
body { margin: 8px; }
blockquote, figure, listing, p, plaintext, pre, xmp { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
address { font-style: italic; }
listing, plaintext, pre, xmp { font-family: monospace; white-space: pre; }
center { text-align: center; }
cite, dfn, em, i, var { font-style: italic; }
b, strong, th { font-weight: bold; }
code, kbd, samp, tt { font-family: monospace; }
del, s, strike { text-decoration: line-through; }
u, ins { text-decoration: underline; }
small { font-size: smaller; }
big { font-size: larger; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
nobr { white-space: nowrap; }
mark { background-color: yellow; color: black; }
q:before { content: "\201C"; }
q:after { content: "\201D"; }
br { display: block; }
a[href] { color: #0000ee; text-decoration: underline; cursor: pointer; }
h1 { margin-top: 0.67em; margin-bottom: 0.67em; font-size: 2.00em; font-weight: bold; }
h2 { margin-top: 0.83em; margin-bottom: 0.83em; font-size: 1.50em; font-weight: bold; }
h3 { margin-top: 1.00em; margin-bottom: 1.00em; font-size: 1.17em; font-weight: bold; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; font-size: 1.00em; font-weight: bold; }
h5 { margin-top: 1.67em; margin-bottom: 1.67em; font-size: 0.83em; font-weight: bold; }
h6 { margin-top: 2.33em; margin-bottom: 2.33em; font-size: 0.67em; font-weight: bold; }
dir, dd, dl, dt, menu, ol, ul { display: block; }
li { display: list-item; }
dir, dl, menu, ol, ul { margin-top: 1em; margin-bottom: 1em; }
dd { margin-left: 40px; }
dir, menu, ol, ul { padding-left: 40px; }
ol { list-style-type: decimal; }
dir, menu, ul { list-style-type: disc; }
ol ul, ul ul, menu ul, ol menu, ul menu, menu menu { list-style-type: circle; }
ol ol ul, ol ul ul, ul ol ul, ul ul ul { list-style-type: square; }
ol ol, ol ul, ul ol, ul ul { margin-top: 0; margin-bottom: 0; }
table { display: table; border-spacing: 2px; border-collapse: separate; box-sizing: border-box; text-indent: 0; }
caption { display: table-caption; text-align: center; }
colgroup { display: table-column-group; }
col { display: table-column; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
hr { border: 1px inset gray; margin-top: 0.5em; margin-bottom: 0.5em; height: 0; }
img { display: inline-block; }
fieldset { margin-left: 2px; margin-right: 2px; border: 2px groove gray; padding: 0.35em 0.75em 0.625em; }
input, select, button, textarea { display: inline-block; border: 1px solid gray; }
)css";

} // namespace kit
