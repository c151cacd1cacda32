/*
 * Opens, writes and commits in that order; the first failure skips the rest and returns false.
 */
#include "platform/files/owner_only_file.h"

#include "platform/files/atomic_file.h"

bool PlatWriteOwnerOnlyFile(std::string_view gamePath, std::string_view contents) {
    PlatAtomicFile file;
    return file.Open(gamePath, PlatAtomicFile::Access::kOwnerOnly) &&
           file.Write(contents.data(), contents.size()) && file.Commit();
}
