// The family's file types and the mail attribute indices.
#ifndef ORVET_UTILS_FILE_TYPES_H
#define ORVET_UTILS_FILE_TYPES_H

// "application/x-group" and "text/x-email" with their descriptions and
// attribute tables; a type that has its table already is left alone.
void utils_build_mime_types();
// The thirteen indices of the mail queries, on the boot volume.
void utils_build_fs_indices();

#endif
