#include "platform/files/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

bool PathIsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool PathHasDrive(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
}

std::vector<std::string_view> PathSplit(std::string_view p) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && PathIsSeparator(p[i])) {
            ++i;
        }
        size_t start = i;
        while (i < p.size() && !PathIsSeparator(p[i])) {
            ++i;
        }
        if (i > start) {
            parts.push_back(p.substr(start, i - start));
        }
    }
    return parts;
}

// One folder's names by lower case, rebuilt when the folder changes on disk.
struct PathFolderIndex {
    dev_t mDevice = 0;
    ino_t mInode = 0;
    int64_t mChangeNs = 0;
    std::unordered_map<std::string, std::string> mNames;
};

int64_t PathChangeNs(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

class PathFolderCache {
public:
    // The real spelling of `lowerName` in `folder`, or empty.
    std::string Lookup(const std::string& folder, const std::string& lowerName) {
        const std::string dir = folder.empty() ? std::string(".") : folder;
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return {};
        }
        std::lock_guard<std::mutex> guard(mLock);
        auto it = mFolders.find(dir);
        if (it == mFolders.end() || it->second.mDevice != st.st_dev || it->second.mInode != st.st_ino ||
            it->second.mChangeNs != PathChangeNs(st)) {
            // A busy system folder must not grow the cache without bound.
            if (mFolders.size() >= kMaxFolders) {
                mFolders.clear();
            }
            PathFolderIndex index;
            index.mDevice = st.st_dev;
            index.mInode = st.st_ino;
            index.mChangeNs = PathChangeNs(st);
            if (DIR* d = opendir(dir.c_str())) {
                while (dirent* e = readdir(d)) {
                    // The first spelling wins, so a lookup is stable while the folder is.
                    index.mNames.emplace(PlatLowerAscii(e->d_name), e->d_name);
                }
                closedir(d);
            }
            it = mFolders.insert_or_assign(dir, std::move(index)).first;
        }
        auto found = it->second.mNames.find(lowerName);
        return found == it->second.mNames.end() ? std::string() : found->second;
    }

private:
    static constexpr size_t kMaxFolders = 4096;
    std::mutex mLock;
    std::unordered_map<std::string, PathFolderIndex> mFolders;
};

PathFolderCache& PathCache() {
    static PathFolderCache cache;
    return cache;
}

bool PathExists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

std::string PathHostCurrentFolder() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) {
        return {};
    }
    return buf;
}

bool PathLowerEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string PlatLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

std::string PlatHostPath(std::string_view gamePath) {
    bool exists = false;
    return PlatResolveHostPath(gamePath, exists);
}

std::string PlatResolveHostPath(std::string_view gamePath, bool& exists) {
    if (PathHasDrive(gamePath)) {
        gamePath.remove_prefix(2);
    }
    const bool absolute = !gamePath.empty() && PathIsSeparator(gamePath[0]);
    const bool trailing = !gamePath.empty() && PathIsSeparator(gamePath.back());
    std::vector<std::string_view> parts = PathSplit(gamePath);

    // Most paths are spelled as they lie on disk: one look-up settles them, where the walk below
    // looks up every folder on the way.
    std::string asSpelled = absolute ? "/" : "";
    for (std::string_view part : parts) {
        if (part != ".") {
            if (!asSpelled.empty() && asSpelled.back() != '/') {
                asSpelled += '/';
            }
            asSpelled += part;
        }
    }
    if (!asSpelled.empty() && PathExists(asSpelled)) {
        exists = true;
        if (trailing && asSpelled.back() != '/') {
            asSpelled += '/';
        }
        return asSpelled;
    }

    std::string base = absolute ? "/" : "";
    size_t first = 0;
    if (absolute) {
        // Paths under the current folder are the common case: take its real spelling whole, which
        // also settles folders above it that differ only in case.
        const std::string cwd = PathHostCurrentFolder();
        std::vector<std::string_view> cwdParts = PathSplit(cwd);
        if (!cwdParts.empty() && cwdParts.size() <= parts.size()) {
            bool same = true;
            for (size_t i = 0; i < cwdParts.size() && same; ++i) {
                same = PathLowerEquals(cwdParts[i], parts[i]);
            }
            if (same) {
                base = cwd;
                first = cwdParts.size();
            }
        }
    }

    bool missing = false;
    // While every name so far is spelled as given, the last one's look-up is the one just failed.
    bool spelledSoFar = base == (absolute ? "/" : "");
    for (size_t i = first; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        if (part == ".") {
            continue;
        }
        std::string joined = base;
        if (!joined.empty() && joined.back() != '/') {
            joined += '/';
        }
        std::string name(part);
        const bool known = spelledSoFar && i + 1 == parts.size();
        if (!missing && part != ".." && (known || !PathExists(joined + name))) {
            std::string real = PathCache().Lookup(base, PlatLowerAscii(part));
            if (real.empty()) {
                missing = true;
            } else {
                name = real;
            }
        }
        spelledSoFar = spelledSoFar && name == part;
        base = joined + name;
    }
    exists = !missing;
    if (base.empty()) {
        base.assign(1, '.');
    }
    if (trailing && base.back() != '/') {
        base += '/';
    }
    return base;
}

std::string PlatGamePath(std::string_view hostPath) {
    std::string out(hostPath);
    for (char& c : out) {
        if (c == '/') {
            c = '\\';
        }
    }
    return out;
}

bool PlatIsPathContained(std::string_view gamePath) {
    if (PathHasDrive(gamePath) || gamePath.empty() || PathIsSeparator(gamePath[0])) {
        return false;
    }
    for (std::string_view part : PathSplit(gamePath)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

std::string PlatGetCurrentFolder() {
    return PlatGamePath(PathHostCurrentFolder());
}

bool PlatSetCurrentFolder(std::string_view gamePath) {
    return chdir(PlatHostPath(gamePath).c_str()) == 0;
}

std::string PlatGetFullPath(std::string_view gamePath) {
    if (PathHasDrive(gamePath)) {
        gamePath.remove_prefix(2);
    }
    std::vector<std::string_view> parts;
    std::string cwd;
    if (gamePath.empty() || !PathIsSeparator(gamePath[0])) {
        cwd = PathHostCurrentFolder();
        parts = PathSplit(cwd);
    }
    for (std::string_view part : PathSplit(gamePath)) {
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (std::string_view part : parts) {
        out += '\\';
        out += part;
    }
    if (out.empty()) {
        out.assign(1, '\\');
    }
    return out;
}

bool PlatCreateFolder(std::string_view gamePath) {
    const std::string host = PlatHostPath(gamePath);
    if (mkdir(host.c_str(), 0777) == 0) {
        return true;
    }
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PlatDeleteFile(std::string_view gamePath) {
    return !gamePath.empty() && unlink(PlatHostPath(gamePath).c_str()) == 0;
}

std::string PlatGetExecutableGamePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        return {};
    }
    return PlatGamePath(std::string_view(buf, static_cast<size_t>(n)));
}

std::string PlatGetRealHostPath(std::string_view gamePath) {
    const std::string host = PlatHostPath(gamePath);
    if (host.empty()) {
        return std::string();
    }
    char* real = realpath(host.c_str(), nullptr);
    if (!real) {
        return std::string();
    }
    std::string result(real);
    free(real);
    return result;
}

bool PlatIsHostPathWithin(std::string_view inner, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    if (folder == "/") {
        return !inner.empty() && inner[0] == '/';
    }
    return inner.substr(0, folder.size()) == folder &&
           (inner.size() == folder.size() || inner[folder.size()] == '/');
}
