// The utility library of the family's mail programs.
#ifndef ORVET_UTILS_H
#define ORVET_UTILS_H

#include "utils/address.h"
#include "utils/file_types.h"
#include "utils/files.h"
#include "utils/launch.h"
#include "utils/reformat.h"
#include "utils/settings.h"
#include "utils/string_helpers.h"
#include "utils/sunken_box.h"
#include "utils/text_fit.h"

#endif
