#pragma once
// Saving a file that the operator cannot afford to lose half of: the bytes go
// to a new file beside it, which is synced and renamed over the old one, so a
// full disk or a removed folder leaves the previous file whole.

#include <string>

// False on any failure; the previous file is then unchanged.
bool writeFileReplacing(const std::string& path, const std::string& bytes);

// For a small file of fixed layout that already exists (a profile header):
// replaced as above, or, when no new file can be made beside it (a full
// disk), rewritten in place within the space the old file already holds.
// False when neither worked; the file then keeps its old bytes.
bool rewriteSmallFile(const std::string& path, const std::string& bytes);
