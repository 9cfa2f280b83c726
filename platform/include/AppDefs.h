// Message codes of the application kit.
#ifndef _APP_DEFS_H
#define _APP_DEFS_H

enum {
	B_ABOUT_REQUESTED = 0x5F414252,   // '_ABR'
	B_ARGV_RECEIVED = 0x5F415247,     // '_ARG'
	B_QUIT_REQUESTED = 0x5F515251,    // '_QRQ'
	B_READY_TO_RUN = 0x5F524541,      // '_REA'
	B_REFS_RECEIVED = 0x5F524546,     // '_REF'
	B_PULSE = 0x5F50554C,             // '_PUL'
	B_WINDOW_RESIZED = 0x5F575253,    // '_WRS'
	B_VIEW_RESIZED = 0x5F565253,      // '_VRS'
	B_ARCHIVED_OBJECT = 0x41524356,   // 'ARCV'
	B_NO_REPLY = 0x5F4E5250,          // '_NRP'
	B_MESSAGE_NOT_UNDERSTOOD = 0x5F4E5455, // '_NTU'
	B_SIMPLE_DATA = 0x44415441,       // 'DATA'
	B_CANCEL = 0x5F434E43,            // '_CNC'
	B_REPLY = 0x5F525059,             // '_RPY'
};

#endif
