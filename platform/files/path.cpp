#include "platform/files/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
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
    // The snapshot this listing was last taken or checked in; 0 for none.
    uint64_t mSnapshot = 0;
    // False when the folder could be entered but not listed: its names are asked one by one.
    bool mListed = false;
    // Listed so soon after a change that another change may still carry the same time stamp.
    bool mRacy = false;
    std::unordered_map<std::string, std::string> mNames;
    std::unordered_set<std::string> mExact;
    // The entries the listing did not call something other than a folder, with their places.
    std::vector<PlatListedName> mMaybeFolders;
    // Every entry but "." and "..".
    uint32_t mEntries = 0;
};

int64_t PathChangeNs(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::atomic<uint64_t> gPathFileCalls{0};

bool PathExists(const std::string& p) {
    PlatNoteFileCall();
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

std::string PathHostCurrentFolder() {
    PlatNoteFileCall();
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) {
        return {};
    }
    return buf;
}

// Folder listings, and while a snapshot is held, the answers built from them.
class PathFolderCache {
public:
    enum class Name : uint8_t { kMissing, kExact, kOtherCase, kUnknown };

    // The real spelling of `name` in `folder`; kUnknown when the folder can be entered but not
    // listed (the caller asks the system for the name itself).
    Name Lookup(const std::string& folder, std::string_view name, std::string& real) {
        std::lock_guard<std::mutex> guard(mLock);
        const PathFolderIndex* index = Current(folder);
        if (!index) {
            return Name::kMissing;
        }
        if (!index->mListed) {
            return Name::kUnknown;
        }
        if (index->mExact.count(std::string(name))) {
            real.assign(name);
            return Name::kExact;
        }
        auto found = index->mNames.find(PlatLowerAscii(name));
        if (found == index->mNames.end()) {
            return Name::kMissing;
        }
        real = found->second;
        return Name::kOtherCase;
    }

    bool MaybeFolders(const std::string& folder, std::vector<PlatListedName>& out, uint32_t& entries) {
        std::lock_guard<std::mutex> guard(mLock);
        if (mSnapshot == 0) {
            return false;
        }
        const PathFolderIndex* index = Current(folder);
        if (index && !index->mListed) {
            return false;
        }
        // A folder that is not there lists nothing, which its listing would have said as well.
        out = index ? index->mMaybeFolders : std::vector<PlatListedName>();
        entries = index ? index->mEntries : 0;
        return true;
    }

    bool Names(const std::string& folder, std::vector<std::string>& out) {
        std::lock_guard<std::mutex> guard(mLock);
        const PathFolderIndex* index = Current(folder);
        if (!index || !index->mListed) {
            return false;
        }
        out.assign(index->mExact.begin(), index->mExact.end());
        return true;
    }

    void BeginSnapshot() {
        std::lock_guard<std::mutex> guard(mLock);
        if (mHeld++ == 0) {
            NewSnapshot();
        }
    }

    void EndSnapshot() {
        std::lock_guard<std::mutex> guard(mLock);
        if (mHeld > 0 && --mHeld == 0) {
            mSnapshot = 0;
            mResolved.clear();
            mCurrentFolder.clear();
        }
    }

    // Something was written: what the snapshot holds is checked against the disk again.
    void Forget() {
        std::lock_guard<std::mutex> guard(mLock);
        if (mHeld > 0) {
            NewSnapshot();
        }
    }

    // Something was written into one folder: only that folder's listing, and the answers that
    // looked in it, are checked against the disk again. A load that writes a cache or a setting
    // would otherwise take every folder's listing again after each file.
    void ForgetFolder(const std::string& hostFolder) {
        const std::string dir = hostFolder.empty() ? std::string(".") : hostFolder;
        PlatNoteFileCall();
        struct stat st {};
        const bool there = stat(dir.c_str(), &st) == 0;
        std::lock_guard<std::mutex> guard(mLock);
        if (mHeld == 0) {
            return;
        }
        const uint64_t kept = mSnapshot;
        NewSnapshot(false);
        // The folder may be known under several spellings (relative, absolute, through a link).
        std::vector<std::string> forgotten{dir};
        for (auto& [name, index] : mFolders) {
            if (there && index.mDevice == st.st_dev && index.mInode == st.st_ino) {
                index.mSnapshot = 0;
                forgotten.push_back(name);
            } else if (index.mSnapshot == kept && name != dir) {
                index.mSnapshot = mSnapshot;
            } else if (name == dir) {
                index.mSnapshot = 0;
            }
        }
        for (auto it = mResolved.begin(); it != mResolved.end();) {
            const bool lookedThere =
                std::any_of(forgotten.begin(), forgotten.end(),
                            [&](const std::string& f) { return PathWalkedThrough(it->second.first, f); });
            it = lookedThere ? mResolved.erase(it) : std::next(it);
        }
    }

    uint64_t Snapshot() {
        std::lock_guard<std::mutex> guard(mLock);
        return mSnapshot;
    }

    std::string CurrentFolder() {
        std::unique_lock<std::mutex> guard(mLock);
        if (mSnapshot != 0 && !mCurrentFolder.empty()) {
            return mCurrentFolder;
        }
        const uint64_t snapshot = mSnapshot;
        guard.unlock();
        std::string cwd = PathHostCurrentFolder();
        guard.lock();
        if (snapshot != 0 && snapshot == mSnapshot) {
            mCurrentFolder = cwd;
        }
        return cwd;
    }

    bool Resolved(const std::string& gamePath, std::string& host, bool& exists) {
        std::lock_guard<std::mutex> guard(mLock);
        auto it = mSnapshot == 0 ? mResolved.end() : mResolved.find(gamePath);
        if (it == mResolved.end()) {
            return false;
        }
        host = it->second.first;
        exists = it->second.second;
        return true;
    }

    void Remember(std::string gamePath, const std::string& host, bool exists, uint64_t snapshot) {
        std::lock_guard<std::mutex> guard(mLock);
        // An answer worked out while something was written is not kept.
        if (mSnapshot != 0 && mSnapshot == snapshot && mResolved.size() < kMaxResolved) {
            mResolved.insert_or_assign(std::move(gamePath), std::make_pair(host, exists));
        }
    }

private:
    // The listing of a folder, checked against the disk unless this snapshot checked it; null
    // when the folder is not there. Called with the lock held.
    const PathFolderIndex* Current(const std::string& folder) {
        const std::string dir = folder.empty() ? std::string(".") : folder;
        auto it = mFolders.find(dir);
        if (mSnapshot != 0 && it != mFolders.end() && it->second.mSnapshot == mSnapshot) {
            return &it->second;
        }
        PlatNoteFileCall();
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return nullptr;
        }
        if (it == mFolders.end() || it->second.mRacy || it->second.mDevice != st.st_dev ||
            it->second.mInode != st.st_ino || it->second.mChangeNs != PathChangeNs(st)) {
            it = List(dir, st);
        }
        it->second.mSnapshot = mSnapshot;
        return &it->second;
    }

    void NewSnapshot(bool forgetAll = true) {
        static uint64_t snapshots = 0;
        mSnapshot = ++snapshots;
        if (forgetAll) {
            mResolved.clear();
            mCurrentFolder.clear();
        }
    }

    // Whether resolving to `host` looked names up in the listing of `folder` (both as this cache
    // spells them): every walk lists the folders its answer passes through, a relative one
    // starting from ".".
    static bool PathWalkedThrough(const std::string& host, const std::string& folder) {
        if (folder == ".") {
            return host.empty() || host[0] != '/';
        }
        if (folder == "/") {
            return !host.empty() && host[0] == '/';
        }
        return host.size() > folder.size() && host.compare(0, folder.size(), folder) == 0 &&
               host[folder.size()] == '/';
    }

    std::unordered_map<std::string, PathFolderIndex>::iterator List(const std::string& dir,
                                                                    const struct stat& st) {
        // A busy system folder must not grow the cache without bound.
        if (mFolders.size() >= kMaxFolders) {
            mFolders.clear();
        }
        PathFolderIndex index;
        index.mDevice = st.st_dev;
        index.mInode = st.st_ino;
        index.mChangeNs = PathChangeNs(st);
        // Folder times advance in clock ticks of a few milliseconds; a name added within the tick
        // of the listing would leave the time as it is.
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
        index.mRacy = nowNs - index.mChangeNs < kRacyNs;
        PlatNoteFileCall();
        if (DIR* d = opendir(dir.c_str())) {
            index.mListed = true;
            while (dirent* e = readdir(d)) {
                // The first spelling wins, so a lookup is stable while the folder is.
                index.mNames.emplace(PlatLowerAscii(e->d_name), e->d_name);
                index.mExact.emplace(e->d_name);
                const std::string_view name = e->d_name;
                if (name == "." || name == "..") {
                    continue;
                }
                if (e->d_type == DT_DIR || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                    index.mMaybeFolders.push_back({index.mEntries, e->d_name});
                }
                ++index.mEntries;
            }
            closedir(d);
        }
        return mFolders.insert_or_assign(dir, std::move(index)).first;
    }

    static constexpr size_t kMaxFolders = 4096;
    static constexpr int64_t kRacyNs = 50'000'000;
    static constexpr size_t kMaxResolved = 65536;
    std::mutex mLock;
    std::unordered_map<std::string, PathFolderIndex> mFolders;
    int mHeld = 0;
    // The held snapshot's number, 0 when none is held.
    uint64_t mSnapshot = 0;
    std::string mCurrentFolder;
    std::unordered_map<std::string, std::pair<std::string, bool>> mResolved;
};

PathFolderCache& PathCache() {
    static PathFolderCache cache;
    return cache;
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

namespace {

std::string PathResolve(std::string_view gamePath, bool& exists, bool inSnapshot) {
    if (PathHasDrive(gamePath)) {
        gamePath.remove_prefix(2);
    }
    const bool absolute = !gamePath.empty() && PathIsSeparator(gamePath[0]);
    const bool trailing = !gamePath.empty() && PathIsSeparator(gamePath.back());
    std::vector<std::string_view> parts = PathSplit(gamePath);

    // Most paths are spelled as they lie on disk: one look-up settles them, where the walk below
    // looks up every folder on the way. Within a snapshot the walk asks only listings already
    // taken, which costs nothing.
    if (!inSnapshot) {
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
    }

    std::string base = absolute ? "/" : "";
    size_t first = 0;
    if (absolute) {
        // Paths under the current folder are the common case: take its real spelling whole, which
        // also settles folders above it that differ only in case.
        const std::string cwd = PathCache().CurrentFolder();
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
    bool spelledSoFar = !inSnapshot && base == (absolute ? "/" : "");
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
        if (!missing && part != "..") {
            const bool known = spelledSoFar && i + 1 == parts.size();
            if (inSnapshot || known || !PathExists(joined + name)) {
                std::string real;
                switch (PathCache().Lookup(base, part, real)) {
                case PathFolderCache::Name::kExact:
                case PathFolderCache::Name::kOtherCase:
                    name = real;
                    break;
                case PathFolderCache::Name::kUnknown:
                    missing = !inSnapshot || !PathExists(joined + name);
                    break;
                case PathFolderCache::Name::kMissing:
                    missing = true;
                    break;
                }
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

} // namespace

std::string PlatResolveHostPath(std::string_view gamePath, bool& exists) {
    PathFolderCache& cache = PathCache();
    const uint64_t snapshot = cache.Snapshot();
    if (snapshot == 0) {
        return PathResolve(gamePath, exists, false);
    }
    std::string key(gamePath);
    std::string host;
    if (cache.Resolved(key, host, exists)) {
        return host;
    }
    host = PathResolve(gamePath, exists, true);
    cache.Remember(std::move(key), host, exists, snapshot);
    return host;
}

void PlatBeginFileSnapshot() {
    PathCache().BeginSnapshot();
}

void PlatEndFileSnapshot() {
    PathCache().EndSnapshot();
}

void PlatForgetFileSnapshot() {
    PathCache().Forget();
}

void PlatForgetFileSnapshotFolderOf(std::string_view hostPath) {
    while (hostPath.size() > 1 && hostPath.back() == '/') {
        hostPath.remove_suffix(1);
    }
    const size_t slash = hostPath.find_last_of('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view(".") : hostPath.substr(0, slash == 0 ? 1 : slash);
    PathCache().ForgetFolder(std::string(folder));
}

uint64_t PlatFileSnapshotNumber() {
    return PathCache().Snapshot();
}

bool PlatListFolderNames(std::string_view gameFolder, std::vector<std::string>& names) {
    names.clear();
    bool exists = false;
    const std::string host = PlatResolveHostPath(gameFolder, exists);
    return exists && PathCache().Names(host, names);
}

bool PlatSnapshotMaybeFolders(std::string_view hostFolder, std::vector<PlatListedName>& names,
                              uint32_t& entries) {
    names.clear();
    entries = 0;
    std::string dir(hostFolder);
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return PathCache().MaybeFolders(dir, names, entries);
}

void PlatNoteFileCall() {
    gPathFileCalls.fetch_add(1, std::memory_order_relaxed);
}

uint64_t PlatFileCallCount() {
    return gPathFileCalls.load(std::memory_order_relaxed);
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
    return PlatGamePath(PathCache().CurrentFolder());
}

bool PlatSetCurrentFolder(std::string_view gamePath) {
    const bool changed = chdir(PlatHostPath(gamePath).c_str()) == 0;
    // Relative names mean something else now.
    PathCache().Forget();
    return changed;
}

std::string PlatGetFullPath(std::string_view gamePath) {
    if (PathHasDrive(gamePath)) {
        gamePath.remove_prefix(2);
    }
    std::vector<std::string_view> parts;
    std::string cwd;
    if (gamePath.empty() || !PathIsSeparator(gamePath[0])) {
        cwd = PathCache().CurrentFolder();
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
    PlatNoteFileCall();
    if (mkdir(host.c_str(), 0777) == 0) {
        PlatForgetFileSnapshotFolderOf(host);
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
