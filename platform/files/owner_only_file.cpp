#include "platform/files/owner_only_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/path.h"

namespace {

bool OwnerOnlyWriteAll(int fd, std::string_view contents) {
    const char* p = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool PlatWriteOwnerOnlyFile(std::string_view gamePath, std::string_view contents) {
    const std::string target = PlatHostPath(gamePath);
    if (target.empty()) {
        return false;
    }
    const std::string temporary = target + ".tmp";
    // O_NOFOLLOW: a planted link must not redirect the secret elsewhere.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // A temporary file left by an earlier run keeps its old mode through O_CREAT.
    bool ok = fchmod(fd, 0600) == 0 && OwnerOnlyWriteAll(fd, contents) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
