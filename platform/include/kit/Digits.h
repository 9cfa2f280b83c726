// The values of the digits that text encodings spell bytes with, for the
// decoders of the kit and the host (percent-encoding, quoted-printable,
// CSS colours, base64). Nothing like it is in the platform's kits.
#ifndef _KIT_DIGITS_H
#define _KIT_DIGITS_H

// A hexadecimal digit's value, either case, or -1.
inline int kit_hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// A base64 digit's value (RFC 4648: "+" and "/", and with urlSafe also the
// "-" and "_" of the URL-safe alphabet), or -1.
inline int kit_base64_digit(char c, bool urlSafe = false)
{
	if (c >= 'A' && c <= 'Z')
		return c - 'A';
	if (c >= 'a' && c <= 'z')
		return c - 'a' + 26;
	if (c >= '0' && c <= '9')
		return c - '0' + 52;
	if (c == '+' || (urlSafe && c == '-'))
		return 62;
	if (c == '/' || (urlSafe && c == '_'))
		return 63;
	return -1;
}

#endif
