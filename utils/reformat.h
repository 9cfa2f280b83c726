// Reshaping mail bodies for replies. Counted text: the length is the input
// length on entry and the result length on return. Results are malloc'ed,
// not NUL-terminated, and owned by the caller.
#ifndef ORVET_UTILS_REFORMAT_H
#define ORVET_UTILS_REFORMAT_H

#include <SupportDefs.h>

char* utils_rm_single_returns(const char* text, int32* length);
char* utils_wrap(const char* text, int32* length, int32 min, int32 max);
char* utils_quote(const char* text, int32* length);
char* utils_wrap_and_quote(const char* text, int32* length, bool wrap);

#endif
