#pragma once

#include <string_view>

// Writes a whole file that only its owner may read or write (mode 0600), for files that hold a
// secret. The text goes to a temporary file beside the target, which then replaces the target
// in one step: a reader sees the old file or the new one, never a part. False when the file
// could not be written; the target is then unchanged.
bool PlatWriteOwnerOnlyFile(std::string_view gamePath, std::string_view contents);
