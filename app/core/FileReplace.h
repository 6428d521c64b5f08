#pragma once
// Saving a file that the operator cannot afford to lose half of: the bytes go
// to a new file beside it, which is synced and renamed over the old one, so a
// full disk or a removed folder leaves the previous file whole.

#include <string>

// False on any failure; the previous file is then unchanged.
bool writeFileReplacing(const std::string& path, const std::string& bytes);
