// A plain byte-at-a-time model of the reply reformatting, written straight
// from the described walk, for checking the one-pass functions against it on
// generated text (tests and fuzzers).
#ifndef REFORMAT_MODEL_H
#define REFORMAT_MODEL_H

#include <string>

namespace model {

inline std::string Join(const std::string& in)
{
	std::string out;
	size_t length = in.size();
	size_t i = 0;
	while (length > 0 && i < length - 1) {
		if (in[i] == '\n' && (in[i + 1] == '\n' || in[i + 1] == '>')) {
			out += in[i];
			out += in[i + 1];
			i += 2;
		} else if (in[i] == '\n') {
			if (!(i > 0 && in[i - 1] == ' '))
				out += ' ';
			i++;
		} else {
			out += in[i];
			i++;
		}
	}
	if (length > 0 && i == length - 1)
		out += in[i];
	return out;
}

inline bool Blank(char c)
{
	return c == ' ' || c == '\t';
}

// The line ends when the byte at column max arrives; a break point is looked
// for from column max down to min. A hard cut walks left over continuation
// bytes, but never to an empty line.
inline std::string Wrap(const std::string& in, long min, long max)
{
	std::string out;
	long column = -1;
	size_t r = 0;
	size_t lineStart = 0;
	while (r < in.size()) {
		column++;
		char b = in[r];
		if (b == '\n' || b == '\r') {
			out += b;
			column = -1;
			r++;
			lineStart = r;
			continue;
		}
		if (column != max) {
			out += b;
			r++;
			continue;
		}
		long point = -1;
		bool seen = false;
		for (long k = max; k >= min; k--) {
			if (Blank(in[lineStart + k]))
				seen = true;
			else if (seen) {
				point = k;
				break;
			}
		}
		long keep;
		if (point >= 0) {
			keep = point + 1;
		} else {
			long cut = max;
			while ((static_cast<unsigned char>(in[lineStart + cut]) & 0xC0) == 0x80 && cut > min)
				cut--;
			if (cut == 0)
				cut = max;
			keep = cut;
		}
		out.resize(out.size() - static_cast<size_t>(max - keep));
		out += '\n';
		r = lineStart + static_cast<size_t>(keep);
		column = -1;
		while (r < in.size() && Blank(in[r]))
			r++;
		if (r < in.size() && in[r] == '\n')
			r++;
		lineStart = r;
	}
	return out;
}

inline std::string Quote(const std::string& in)
{
	std::string out = ">";
	for (size_t i = 0; i < in.size(); i++) {
		out += in[i];
		if (in[i] == '\n' && i + 1 < in.size())
			out += '>';
	}
	return out;
}

} // namespace model

#endif
