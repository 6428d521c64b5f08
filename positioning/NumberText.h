#pragma once
// Numbers in files and command output: always a point, whatever the locale
// the GUI runs under.
#include "FileNumbers.h"

namespace numtext {
using filenum::fixed;
using filenum::parse;
} // namespace numtext
