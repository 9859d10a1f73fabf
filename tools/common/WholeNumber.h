// The tools' name for the platform's whole-number reader.
#pragma once

#include "platform/WholeNumber.h"

namespace hvtool {
using portlib::platform::ParseWholeNumber;
}  // namespace hvtool
