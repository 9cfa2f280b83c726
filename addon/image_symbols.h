// What a host binds in the image, in one list: the add-on's entry points
// under their plain names, and the library functions a host uses under
// their C++ linkage names. The types come from the project's own headers
// (decltype), so a changed declaration changes the binding with it; the
// export test resolves every name listed here in the built image, so a
// linkage name left behind by a changed signature fails that test.
#ifndef ORVET_ADDON_IMAGE_SYMBOLS_H
#define ORVET_ADDON_IMAGE_SYMBOLS_H

#include "addon/addon.h"
#include "lang/lang.h"
#include "utils/settings.h"
#include "utils/text_fit.h"

// X(function, symbol name in the image)
#define ORVET_IMAGE_SYMBOLS(X) \
	X(addon_CanConfigure, "addon_CanConfigure") \
	X(addon_CreateBView, "addon_CreateBView") \
	X(addon_CanCreateBView, "addon_CanCreateBView") \
	X(addon_MenuName, "addon_MenuName") \
	X(addon_IDInfo, "addon_IDInfo") \
	X(addon_IDNotice, "addon_IDNotice") \
	X(addon_IDAuthor, "addon_IDAuthor") \
	X(addon_IDName, "addon_IDName") \
	X(addon_IDVersion, "addon_IDVersion") \
	X(addon_SetLanguage, "addon_SetLanguage") \
	X(addon_DeInitialize, "addon_DeInitialize") \
	X(addon_Initialize, "addon_Initialize") \
	X(lang_count, "_Z10lang_countv") \
	X(lang_info, "_Z9lang_infotPcPjS_") \
	X(lang_set_current_language, "_Z25lang_set_current_languagePKc") \
	X(lang_load_current, "_Z17lang_load_currentv") \
	X(utils_find_settings_file, "_Z24utils_find_settings_fileP5BPathPKc") \
	X(utils_TextRect, "_Z14utils_TextRectP5BView5BRectPKca")

// The bound functions, one member each, typed by their declarations.
struct OrvetImageFunctions {
#define ORVET_IMAGE_MEMBER(function, symbol) decltype(&::function) function = nullptr;
	ORVET_IMAGE_SYMBOLS(ORVET_IMAGE_MEMBER)
#undef ORVET_IMAGE_MEMBER
};

#endif
