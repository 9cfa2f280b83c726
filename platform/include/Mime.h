/*
 * Sets the buffer size for MIME strings: 255 bytes plus NUL.
 */
#ifndef _MIME_H
#define _MIME_H

#include <SupportDefs.h>

#define B_MIME_TYPE_LENGTH 256

#endif
