#include "browser/PageStyles.h"
#include "browser/PageChars.h"

#include "browser/PageStyleText.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include <kit/Digits.h>

namespace kit {

namespace {

	bool is_digit(char c)
	{
		return c >= '0' && c <= '9';
	}

	bool ident_char(char c)
	{
		return is_letter(c) || is_digit(c) || c == '-' || c == '_' || (unsigned char)c >= 0x80;
	}

	std::string lower(const std::string& text)
	{
		std::string out = text;
		for (char& c : out) {
			if (c >= 'A' && c <= 'Z')
				c += 'a' - 'A';
		}
		return out;
	}

	// --- Colours ---

	struct Color {
		int red, green, blue;
		double alpha;
	};

	int clamp_channel(double value)
	{
		if (!(value > 0))
			return 0;
		return value >= 255 ? 255 : (int)lround(value);
	}

	double clamp_unit(double value)
	{
		if (!(value > 0))
			return 0;
		return value > 1 ? 1 : value;
	}

	// The form the engine reads: opaque as "#rrggbb" (as "rgb(r,g,b)" for a
	// function, which must not run into a word after it), else rgba() with
	// the alpha to three places (the engine keeps 8 bits of it).
	std::string format_color(const Color& color, bool function = false)
	{
		char text[48];
		double alpha = round(clamp_unit(color.alpha) * 1000) / 1000;
		if (alpha >= 1 && function) {
			snprintf(text, sizeof(text), "rgb(%d,%d,%d)", color.red, color.green, color.blue);
			return text;
		}
		if (alpha >= 1) {
			snprintf(text, sizeof(text), "#%02x%02x%02x", color.red, color.green, color.blue);
			return text;
		}
		char number[16];
		snprintf(number, sizeof(number), "%.3f", alpha);
		size_t length = strlen(number);
		while (length > 1 && number[length - 1] == '0')
			length--;
		if (number[length - 1] == '.')
			length--;
		number[length] = '\0';
		snprintf(text, sizeof(text), "rgba(%d,%d,%d,%s)", color.red, color.green, color.blue,
			number);
		return text;
	}

	bool parse_hex(const char* digits, size_t count, Color* color)
	{
		for (size_t i = 0; i < count; i++) {
			if (kit_hex_digit(digits[i]) < 0)
				return false;
		}
		if (count == 3 || count == 4) {
			color->red = kit_hex_digit(digits[0]) * 17;
			color->green = kit_hex_digit(digits[1]) * 17;
			color->blue = kit_hex_digit(digits[2]) * 17;
			color->alpha = count == 4 ? kit_hex_digit(digits[3]) * 17 / 255.0 : 1;
			return true;
		}
		if (count == 6 || count == 8) {
			int channel[4] = {0, 0, 0, 255};
			for (size_t i = 0; i < count / 2; i++)
				channel[i] = kit_hex_digit(digits[2 * i]) * 16 + kit_hex_digit(digits[2 * i + 1]);
			color->red = channel[0];
			color->green = channel[1];
			color->blue = channel[2];
			color->alpha = channel[3] / 255.0;
			return true;
		}
		return false;
	}

	struct Component {
		double value;
		std::string unit; // "%", "deg", … or empty
	};

	// The arguments of rgb() or hsl(), legacy (commas) or modern (spaces
	// and "/ alpha"), as three channels and maybe an alpha.
	bool parse_components(const std::string& args, std::vector<Component>* parts, bool* hasAlpha)
	{
		size_t i = 0, n = args.size();
		int commas = 0;
		bool slash = false;
		*hasAlpha = false;
		while (i < n) {
			if (is_space(args[i])) {
				i++;
				continue;
			}
			if (args[i] == ',' || args[i] == '/') {
				if (args[i] == ',')
					commas++;
				else if (slash || parts->size() != 3)
					return false;
				else
					slash = true;
				i++;
				continue;
			}
			char number[32];
			size_t length = 0;
			while (i < n && length + 1 < sizeof(number)
				&& (is_digit(args[i]) || args[i] == '.' || args[i] == '-' || args[i] == '+'
					|| ((args[i] == 'e' || args[i] == 'E') && i + 1 < n
						&& (is_digit(args[i + 1]) || args[i + 1] == '-'))))
				number[length++] = args[i++];
			number[length] = '\0';
			if (length == 0)
				return false;
			char* end;
			double value = strtod(number, &end);
			if (*end != '\0' || !isfinite(value))
				return false;
			Component part = {value, ""};
			for (; i < n && (is_letter(args[i]) || args[i] == '%'); i++)
				part.unit += (char)(args[i] >= 'A' && args[i] <= 'Z' ? args[i] + 32 : args[i]);
			parts->push_back(part);
			if (parts->size() > 4)
				return false;
		}
		if (parts->size() < 3)
			return false;
		// Commas between every component, or none at all.
		if (commas != 0 && (slash || commas != (int)parts->size() - 1))
			return false;
		if (commas == 0 && parts->size() == 4 && !slash)
			return false;
		*hasAlpha = parts->size() == 4;
		return true;
	}

	bool alpha_of(const Component& part, double* alpha)
	{
		if (part.unit == "%")
			*alpha = clamp_unit(part.value / 100);
		else if (part.unit.empty())
			*alpha = clamp_unit(part.value);
		else
			return false;
		return true;
	}

	double hue_to_channel(double p, double q, double t)
	{
		if (t < 0)
			t += 1;
		if (t > 1)
			t -= 1;
		if (t < 1.0 / 6)
			return p + (q - p) * 6 * t;
		if (t < 0.5)
			return q;
		if (t < 2.0 / 3)
			return p + (q - p) * (2.0 / 3 - t) * 6;
		return p;
	}

	bool parse_function(const std::string& name, const std::string& args, Color* color)
	{
		std::vector<Component> parts;
		bool hasAlpha;
		if (!parse_components(args, &parts, &hasAlpha))
			return false;
		color->alpha = 1;
		if (hasAlpha && !alpha_of(parts[3], &color->alpha))
			return false;
		if (name == "rgb" || name == "rgba") {
			int channel[3];
			for (int i = 0; i < 3; i++) {
				if (parts[i].unit == "%")
					channel[i] = clamp_channel(parts[i].value * 255 / 100);
				else if (parts[i].unit.empty())
					channel[i] = clamp_channel(parts[i].value);
				else
					return false;
			}
			color->red = channel[0];
			color->green = channel[1];
			color->blue = channel[2];
			return true;
		}
		double hue = parts[0].value;
		if (parts[0].unit == "turn")
			hue *= 360;
		else if (parts[0].unit == "rad")
			hue *= 180 / M_PI;
		else if (parts[0].unit == "grad")
			hue *= 0.9;
		else if (!parts[0].unit.empty() && parts[0].unit != "deg")
			return false;
		for (int i = 1; i < 3; i++) {
			if (!parts[i].unit.empty() && parts[i].unit != "%")
				return false;
		}
		hue = fmod(hue, 360);
		if (hue < 0)
			hue += 360;
		double saturation = clamp_unit(parts[1].value / 100);
		double lightness = clamp_unit(parts[2].value / 100);
		double q = lightness < 0.5 ? lightness * (1 + saturation)
								   : lightness + saturation - lightness * saturation;
		double p = 2 * lightness - q;
		double h = hue / 360;
		color->red = clamp_channel(hue_to_channel(p, q, h + 1.0 / 3) * 255);
		color->green = clamp_channel(hue_to_channel(p, q, h) * 255);
		color->blue = clamp_channel(hue_to_channel(p, q, h - 1.0 / 3) * 255);
		return true;
	}

	// Names the engine does not know or knows wrong.
	const struct {
		const char* name;
		const char* color;
	} kNamedColors[] = {{"rebeccapurple", "#663399"}, {"mediumpurple", "#9370db"}};

	// Text of declarations with its colours written as the engine reads
	// them; strings, comments and url() are passed on as they are.
	void rewrite_values(const std::string& css, size_t start, size_t end, std::string* out)
	{
		size_t i = start;
		while (i < end) {
			size_t skipped = PageStyleText::SkipQuoted(css, i, end);
			if (skipped != i) {
				out->append(css, i, skipped - i);
				i = skipped;
				continue;
			}
			// Tokens as the CSS tokenizer cuts them: a hash runs over the name
			// characters after "#", a word (or a number and its unit) over
			// all of its own, so a colour is found whatever stands before it.
			char c = css[i];
			if (c == '#') {
				size_t j = i + 1;
				while (j < end && ident_char(css[j]))
					j++;
				Color color;
				size_t count = j - i - 1;
				if ((count == 4 || count == 8) && parse_hex(css.data() + i + 1, count, &color))
					*out += format_color(color);
				else
					out->append(css, i, j - i);
				i = j;
				continue;
			}
			if (!ident_char(c)) {
				*out += c;
				i++;
				continue;
			}
			if (is_digit(c)) {
				size_t j = i;
				while (j < end && ident_char(css[j]))
					j++;
				out->append(css, i, j - i);
				i = j;
				continue;
			}
			size_t j = i;
			while (j < end && ident_char(css[j]))
				j++;
			std::string name = lower(css.substr(i, j - i));
			if (j < end && css[j] == '(') {
				size_t close = j + 1;
				while (close < end && css[close] != ')' && css[close] != '(' && css[close] != '"'
					&& css[close] != '\'')
					close++;
				if (name == "url") {
					// Its unquoted text is no colour.
					size_t past = close < end && css[close] == ')' ? close + 1 : close;
					out->append(css, i, past - i);
					i = past;
					continue;
				}
				Color color;
				if ((name == "rgb" || name == "rgba" || name == "hsl" || name == "hsla")
					&& close < end && css[close] == ')'
					&& parse_function(name.substr(0, 3), css.substr(j + 1, close - j - 1),
						&color)) {
					*out += format_color(color, true);
					i = close + 1;
					continue;
				}
				out->append(css, i, j + 1 - i);
				i = j + 1;
				continue;
			}
			bool named = false;
			for (const auto& known : kNamedColors) {
				if (name == known.name) {
					*out += known.color;
					named = true;
				}
			}
			if (!named)
				out->append(css, i, j - i);
			i = j;
		}
	}

	// The engine reads any word of the background shorthand that it does
	// not know as a colour, "none" too (black after the colour): "none"
	// is the image's initial value, so it goes when there is more.
	void drop_background_none(std::string* declaration)
	{
		size_t colon = declaration->find(':');
		if (colon == std::string::npos)
			return;
		size_t i = 0;
		while (i < colon && is_space((*declaration)[i]))
			i++;
		size_t nameEnd = colon;
		while (nameEnd > i && is_space((*declaration)[nameEnd - 1]))
			nameEnd--;
		if (lower(declaration->substr(i, nameEnd - i)) != "background")
			return;
		std::string value = declaration->substr(colon + 1);
		std::vector<std::pair<size_t, size_t>> nones;
		bool other = false;
		for (size_t j = 0; j < value.size();) {
			if (is_space(value[j])) {
				j++;
				continue;
			}
			// A function's arguments are part of its word: a "none" among
			// them is not the shorthand's.
			size_t start = j;
			int depth = 0;
			while (j < value.size() && (depth > 0 || !is_space(value[j]))) {
				size_t past = PageStyleText::SkipQuoted(value, j, value.size());
				if (past != j) {
					j = past;
					continue;
				}
				if (value[j] == '(')
					depth++;
				else if (value[j] == ')' && depth > 0)
					depth--;
				j++;
			}
			if (j - start == 4 && strncasecmp(value.c_str() + start, "none", 4) == 0)
				nones.push_back({start, j});
			else if (value[start] != '!')
				other = true;
		}
		if (!other || nones.empty())
			return;
		for (size_t k = nones.size(); k-- > 0;)
			value.erase(nones[k].first, nones[k].second - nones[k].first);
		declaration->replace(colon + 1, std::string::npos, value);
	}

	// A declaration list, declaration by declaration.
	void rewrite_declarations(const std::string& css, size_t start, size_t end, std::string* out)
	{
		size_t i = start;
		while (i < end) {
			size_t j = i;
			int parens = 0;
			while (j < end && !(css[j] == ';' && parens == 0)) {
				size_t past = PageStyleText::SkipQuoted(css, j, end);
				if (past != j) {
					j = past;
					continue;
				}
				if (css[j] == '(')
					parens++;
				else if (css[j] == ')' && parens > 0)
					parens--;
				j++;
			}
			std::string declaration;
			rewrite_values(css, i, j, &declaration);
			drop_background_none(&declaration);
			*out += declaration;
			if (j < end)
				*out += ';';
			i = j + 1;
		}
	}

	// --- Selectors ---

	// A class or id the engine's simple selectors can carry as they are.
	bool plain_name(const std::string& name)
	{
		if (name.empty())
			return false;
		for (char c : name) {
			if (!(is_letter(c) || is_digit(c) || c == '-' || c == '_'))
				return false;
		}
		return true;
	}

	std::vector<std::string> words(const std::string& text)
	{
		std::vector<std::string> list;
		size_t i = 0;
		while (i < text.size()) {
			while (i < text.size() && is_space(text[i]))
				i++;
			size_t start = i;
			while (i < text.size() && !is_space(text[i]))
				i++;
			if (i > start)
				list.push_back(text.substr(start, i - start));
		}
		return list;
	}

	// One attribute selector, "[...]" without its brackets, written as the
	// engine matches it rightly; false when no form matches only what a
	// browser's would.
	bool rewrite_attribute(const std::string& inside, std::string* out)
	{
		size_t i = 0, n = inside.size();
		while (i < n && is_space(inside[i]))
			i++;
		size_t nameStart = i;
		while (i < n && ident_char(inside[i]))
			i++;
		std::string name = inside.substr(nameStart, i - nameStart);
		while (i < n && is_space(inside[i]))
			i++;
		if (name.empty() || (name[0] == '-' && name.size() == 1))
			return false;
		if (i == n) {
			*out += "[" + name + "]";
			return true;
		}
		std::string op;
		if (inside[i] == '=')
			op = "=";
		else if (i + 1 < n && strchr("~|^$*", inside[i]) != NULL && inside[i + 1] == '=')
			op = inside.substr(i, 2);
		else
			return false;
		i += op.size();
		while (i < n && is_space(inside[i]))
			i++;
		std::string value;
		if (i < n && (inside[i] == '"' || inside[i] == '\'')) {
			char quote = inside[i++];
			while (i < n && inside[i] != quote) {
				// Escapes are not read here: such a selector is dropped. So
				// is a line break, which ends a CSS string unclosed.
				if (inside[i] == '\\' || inside[i] == '"' || inside[i] == '\n' || inside[i] == '\r'
					|| inside[i] == '\f')
					return false;
				value += inside[i++];
			}
			if (i == n)
				return false;
			i++;
		} else {
			while (i < n && ident_char(inside[i]))
				value += inside[i++];
			if (value.empty())
				return false;
		}
		while (i < n && is_space(inside[i]))
			i++;
		// The case flag: the engine's "=" ignores case already, and its
		// other tests match a subset without it.
		if (i < n && (inside[i] == 'i' || inside[i] == 'I' || inside[i] == 's' || inside[i] == 'S'))
			i++;
		while (i < n && is_space(inside[i]))
			i++;
		if (i != n)
			return false;

		std::string key = lower(name);
		std::vector<std::string> list = words(value);
		bool oneWord = list.size() == 1 && list[0] == value;
		if (value.empty())
			// Only "=" has an element to match, and the engine's [class=""]
			// matches any class.
			return op == "=" && key != "class" ? (*out += "[" + name + "=\"\"]", true) : false;
		if (key == "class") {
			if (op == "=" || op == "~=") {
				if (list.empty() || (op == "~=" && !oneWord))
					return false;
				for (const std::string& word : list) {
					if (!plain_name(word))
						return false;
				}
				for (const std::string& word : list)
					*out += "." + word;
				return true;
			}
			if (op == "^=" || op == "*=") {
				*out += "[" + name + op + "\"" + value + "\"]";
				return true;
			}
			return false;
		}
		// "~=", "|=" and "$=" are tested as substring and start: equality
		// is the part of them that the engine tests rightly.
		if (op == "~=" && !oneWord)
			return false;
		if (op != "^=" && op != "*=")
			op = "=";
		if (key == "id" && op == "=" && plain_name(value)) {
			*out += "#" + value;
			return true;
		}
		*out += "[" + name + op + "\"" + value + "\"]";
		return true;
	}

	// One complex selector rewritten; false when it is dropped: an
	// attribute test the engine cannot match rightly, or a chain of
	// combinators that would make its matching explode.
	bool rewrite_selector(const std::string& selector, std::string* out)
	{
		size_t i = 0, n = selector.size();
		int weight = 0;
		bool compound = false; // a compound has started
		bool universal = true; // and matches any element so far
		bool pendingSpace = false;
		while (i < n) {
			char c = selector[i];
			if (is_space(c)) {
				*out += c;
				i++;
				if (compound)
					pendingSpace = true;
				continue;
			}
			if (c == '>' || c == '+' || c == '~') {
				if (c == '~' && compound)
					weight += universal ? 2 : 1;
				compound = false;
				pendingSpace = false;
				universal = true;
				*out += c;
				i++;
				continue;
			}
			if (pendingSpace) {
				// A descendant combinator: the compound before it is
				// searched for among the ancestors.
				weight += universal ? 2 : 1;
				pendingSpace = false;
				universal = true;
			}
			compound = true;
			if (c == '[') {
				size_t j = i + 1;
				while (j < n && selector[j] != ']') {
					size_t past = PageStyleText::SkipQuoted(selector, j, n);
					j = past != j ? past : j + 1;
				}
				if (j >= n || !rewrite_attribute(selector.substr(i + 1, j - i - 1), out))
					return false;
				universal = false;
				i = j + 1;
				continue;
			}
			if (c == '(') {
				// A pseudo-class's argument, passed on whole.
				int depth = 0;
				size_t j = i;
				for (; j < n; j++) {
					size_t past = PageStyleText::SkipQuoted(selector, j, n);
					if (past != j) {
						j = past - 1;
						continue;
					}
					if (selector[j] == '(')
						depth++;
					else if (selector[j] == ')' && --depth == 0)
						break;
				}
				if (j >= n)
					return false;
				out->append(selector, i, j + 1 - i);
				i = j + 1;
				continue;
			}
			if (c == ':') {
				// Pseudo-classes and elements do not narrow what the engine
				// searches much.
				*out += c;
				i++;
				while (i < n && (selector[i] == ':' || ident_char(selector[i])))
					*out += selector[i++];
				continue;
			}
			// What is no part of a selector the engine reads (an escape,
			// "&", "@", an unmatched ")") drops it.
			if (!ident_char(c) && c != '.' && c != '#' && c != '*')
				return false;
			if (c == '.' || c == '#' || ident_char(c))
				universal = false;
			*out += c;
			i++;
			if (c == '.' || c == '#') {
				while (i < n && ident_char(selector[i]))
					*out += selector[i++];
			}
		}
		return weight <= PageStyles::kMaxChainWeight;
	}

	// A rule's selector list with the selectors that go dropped; empty
	// when none is left.
	std::string rewrite_selectors(const std::string& prelude, bool* any)
	{
		std::string out;
		*any = false;
		size_t start = 0, n = prelude.size();
		int depth = 0;
		for (size_t i = 0; i <= n; i++) {
			if (i < n) {
				size_t past = PageStyleText::SkipQuoted(prelude, i, n);
				if (past != i) {
					i = past - 1;
					continue;
				}
				char c = prelude[i];
				if (c == '(' || c == '[')
					depth++;
				else if ((c == ')' || c == ']') && depth > 0)
					depth--;
				if (c != ',' || depth > 0)
					continue;
			}
			std::string kept;
			if (rewrite_selector(prelude.substr(start, i - start), &kept)) {
				if (*any)
					out += ',';
				out += kept;
				*any = true;
			}
			start = i + 1;
		}
		return out;
	}

	// The end of a block from just past its "{": past its "}", nested
	// blocks, strings and comments respected, or the end.
	size_t block_end(const std::string& css, size_t i, size_t end)
	{
		int depth = 1;
		while (i < end) {
			size_t past = PageStyleText::SkipQuoted(css, i, end);
			if (past != i) {
				i = past;
				continue;
			}
			if (css[i] == '{')
				depth++;
			else if (css[i] == '}' && --depth == 0)
				return i + 1;
			i++;
		}
		return end;
	}

	const char* const kGroupRules[] = {"media", "supports", "document", "-moz-document", "layer",
		"container", NULL};

	// The rules from i to end (a sheet, or a group rule's block).
	void rewrite_rules(const std::string& css, size_t i, size_t end, int depth, std::string* out)
	{
		while (i < end) {
			char c = css[i];
			size_t skipped = PageStyleText::SkipQuoted(css, i, end);
			if (skipped != i && c == '/') {
				out->append(css, i, skipped - i);
				i = skipped;
				continue;
			}
			if (is_space(c) || c == '}' || c == ';' || c == '<' || c == '!' || c == '>'
				|| c == '-') {
				// Stray ends, and the "<!--" "-->" a sheet may be wrapped in.
				*out += c;
				i++;
				continue;
			}
			// The prelude: to its block or, for an at-rule, its ";".
			bool at = c == '@';
			size_t j = i;
			int parens = 0;
			while (j < end) {
				size_t past = PageStyleText::SkipQuoted(css, j, end);
				if (past != j) {
					j = past;
					continue;
				}
				char d = css[j];
				if (d == '(' || d == '[')
					parens++;
				else if ((d == ')' || d == ']') && parens > 0)
					parens--;
				// Blocks nest by their braces alone, as block_end counts them.
				else if (d == '{' || d == '}' || (at && d == ';' && parens == 0))
					break;
				j++;
			}
			if (j >= end || css[j] == ';' || css[j] == '}') {
				size_t past = j < end && css[j] == ';' ? j + 1 : j;
				out->append(css, i, past - i);
				i = past;
				continue;
			}
			size_t close = block_end(css, j + 1, end);
			size_t inner = close > j + 1 && close <= end && css[close - 1] == '}' ? close - 1
																				  : close;
			if (at) {
				size_t nameEnd = i + 1;
				while (nameEnd < j && ident_char(css[nameEnd]))
					nameEnd++;
				std::string name = lower(css.substr(i + 1, nameEnd - i - 1));
				bool group = false;
				for (const char* const* g = kGroupRules; *g != NULL; g++)
					group = group || name == *g;
				if (group && depth < 8) {
					out->append(css, i, j + 1 - i);
					rewrite_rules(css, j + 1, inner, depth + 1, out);
					out->append(css, inner, close - inner);
				} else
					out->append(css, i, close - i);
				i = close;
				continue;
			}
			bool any;
			std::string selectors = rewrite_selectors(css.substr(i, j - i), &any);
			if (any) {
				*out += selectors;
				*out += '{';
				rewrite_declarations(css, j + 1, inner, out);
				out->append(css, inner, close - inner);
			} else if (!out->empty() && (*out)[out->size() - 1] == '<')
				// So that what follows cannot make an end tag of it.
				*out += ' ';
			i = close;
		}
	}

} // namespace

std::string PageStyles::Sheet(const std::string& css)
{
	std::string out;
	out.reserve(css.size() + css.size() / 8);
	rewrite_rules(css, 0, css.size(), 0, &out);
	return out;
}

std::string PageStyles::Declarations(const std::string& css)
{
	std::string out;
	out.reserve(css.size() + css.size() / 8);
	rewrite_declarations(css, 0, css.size(), &out);
	return out;
}

std::string PageStyles::Page(const std::string& html)
{
	std::string out;
	out.reserve(html.size() + html.size() / 16);
	size_t at = 0;
	for (const PageStyleText::Span& span : PageStyleText::Find(html)) {
		if (span.kind == PageStyleText::kMediaAttribute)
			continue;
		out.append(html, at, span.start - at);
		std::string text = html.substr(span.start, span.length);
		out += span.kind == PageStyleText::kSheet ? Sheet(text) : Declarations(text);
		at = span.start + span.length;
	}
	out.append(html, at, std::string::npos);
	return out;
}

} // namespace kit
