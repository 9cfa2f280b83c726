// The names of the files and folders the system fixes: the maker folder of
// the settings, the files kept there, and the placeholder under /tmp whose
// numbered free names are the content files.
#ifndef ORVET_UTILS_FILE_NAMES_H
#define ORVET_UTILS_FILE_NAMES_H

inline constexpr char kMakerFolderName[] = "Tarnwick";
inline constexpr char kStateFileName[] = "OrvetHTMLAddonData";
inline constexpr char kLanguageFileName[] = "OrvetLanguage.data";
inline constexpr char kPlaceholderPath[] = "/tmp/OrvetTempHTML";

#endif
