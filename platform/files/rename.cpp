#include "platform/files/rename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/files/path.h"

namespace {

int RenameWithSystem(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) {
        return error;
    }
    // A file system that cannot refuse to replace in the rename itself: a second link fails on a
    // name that is taken, and the old one then goes.
    if (link(from, to) != 0) {
        return errno == EPERM || errno == ENOSYS ? error : errno;
    }
    if (unlink(from) != 0) {
        const int unlinkError = errno;
        unlink(to);
        return unlinkError;
    }
    return 0;
}

PlatRenameCall gPlatRenameCall = &RenameWithSystem;

} // namespace

int PlatRenameNoReplace(std::string_view fromGamePath, std::string_view toGamePath) {
    if (fromGamePath.empty() || toGamePath.empty()) {
        return ENOENT;
    }
    const std::string from = PlatHostPath(fromGamePath);
    const std::string to = PlatHostPath(toGamePath);
    PlatNoteFileCall();
    const int result = gPlatRenameCall(from.c_str(), to.c_str());
    if (result == 0) {
        PlatForgetFileSnapshotFolderOf(from);
        PlatForgetFileSnapshotFolderOf(to);
    }
    return result;
}

PlatRenameCall PlatSetRenameCall(PlatRenameCall call) {
    const PlatRenameCall previous = gPlatRenameCall;
    gPlatRenameCall = call ? call : &RenameWithSystem;
    return previous;
}
