/*
 * Answers questions about what lies at a game path: whether a name fits a pattern, which entries
 * or subfolders a folder holds, and their kind, size and write time. Searches turn the game path
 * into a host path, list the folder, look entries up through one process-wide info cache and sort
 * by lower-cased name before handing anything out. The cache serves just the current file
 * snapshot; with none held, look-ups go to the disk. First fills the match list, Next walks it,
 * and Close or another First empties it.
 */
#include "platform/files/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/files/path.h"

namespace {

char SearchLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// On a mismatch this returns to the latest '*' and lets it take one more character. Only the
// latest star matters, since moving an earlier one could not help the rest match. For "a*b*c" and
// "aXbYc" the first star takes X, the second takes Y, and both strings end together.
bool SearchMatch(std::string_view p, std::string_view n) {
    // Iterative wildcard match with one backtrack point.
    size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || SearchLower(p[pi]) == SearchLower(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') {
        ++pi;
    }
    return pi == p.size();
}

void SearchFillInfo(const struct stat& st, PlatFileInfo& info) {
    info.mIsFolder = S_ISDIR(st.st_mode);
    info.mSize = static_cast<uint64_t>(st.st_size);
    info.mWriteTime =
        static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec);
}

} // namespace

bool PlatMatchPattern(std::string_view pattern, std::string_view name) {
    if (SearchMatch(pattern, name)) {
        return true;
    }
    // "abc.*" fails on "abc" for want of a dot, so the pattern is tried again as "abc". A name
    // with a dot gets no second try: "a.b.*" does not match "a.b".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos) {
        return SearchMatch(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

namespace {

// Fills the info of what the path leads to; a dangling link is still an entry.
bool SearchStatNow(const std::string& hostPath, PlatFileInfo& info) {
    PlatNoteFileCall();
    struct stat st;
    if (lstat(hostPath.c_str(), &st) != 0) {
        return false;
    }
    // Read before st is overwritten with the target's data, which no longer tells that the entry
    // is a link. If the target is gone, st keeps the link's own data.
    const bool link = S_ISLNK(st.st_mode);
    if (link) {
        PlatNoteFileCall();
        struct stat target;
        if (stat(hostPath.c_str(), &target) == 0) {
            st = target;
        }
    }
    SearchFillInfo(st, info);
    info.mIsLink = link;
    return true;
}

// What a snapshot was told of each path, so that asking again costs nothing.
class SearchInfoCache {
public:
    bool Stat(const std::string& hostPath, PlatFileInfo& info) {
        const uint64_t snapshot = PlatFileSnapshotNumber();
        if (snapshot == 0) {
            return SearchStatNow(hostPath, info);
        }
        {
            std::lock_guard<std::mutex> guard(mLock);
            if (mSnapshot != snapshot) {
                mSnapshot = snapshot;
                mInfos.clear();
            }
            auto it = mInfos.find(hostPath);
            if (it != mInfos.end()) {
                info = it->second.second;
                return it->second.first;
            }
        }
        // The lock is not held here, so a slow disk call does not hold up other threads. Two of
        // them may ask about the same path; emplace then keeps the first answer.
        const bool found = SearchStatNow(hostPath, info);
        std::lock_guard<std::mutex> guard(mLock);
        // An answer is dropped if the cache has moved to another snapshot meanwhile. Misses are
        // kept too, and once kMaxInfos paths are held, further ones are asked of the disk each
        // time.
        if (mSnapshot == snapshot && mInfos.size() < kMaxInfos) {
            mInfos.emplace(hostPath, std::make_pair(found, found ? info : PlatFileInfo()));
        }
        return found;
    }

private:
    static constexpr size_t kMaxInfos = 65536;
    std::mutex mLock;
    uint64_t mSnapshot = 0;
    std::unordered_map<std::string, std::pair<bool, PlatFileInfo>> mInfos;
};

bool SearchStat(const std::string& hostPath, PlatFileInfo& info) {
    static SearchInfoCache cache;
    return cache.Stat(hostPath, info);
}

// Must give the same order as First: by lower-cased name, then by real spelling, so "Data" and
// "data" have a fixed order whichever the folder lists first.
void SortFolders(std::vector<PlatFindData>& folders) {
    std::sort(folders.begin(), folders.end(), [](const PlatFindData& a, const PlatFindData& b) {
        const std::string la = PlatLowerAscii(a.mName);
        const std::string lb = PlatLowerAscii(b.mName);
        return la != lb ? la < lb : a.mName < b.mName;
    });
}

} // namespace

bool PlatGetFileInfo(std::string_view gamePath, PlatFileInfo& info) {
    info = PlatFileInfo();
    return SearchStat(PlatHostPath(gamePath), info);
}

bool PlatFileSearch::First(std::string_view gamePattern, PlatFindData& out) {
    Close();
    mOpen = true;
    size_t cut = gamePattern.find_last_of("\\/");
    // The separator stays with the folder: "\*.xml" must search the root, while an empty folder
    // means the current one.
    std::string_view folder =
        cut == std::string_view::npos ? std::string_view() : gamePattern.substr(0, cut + 1);
    std::string_view pattern = cut == std::string_view::npos ? gamePattern : gamePattern.substr(cut + 1);
    // "C:*.xml" has no separator, so the drive is split off here: folder "C:", pattern "*.xml".
    if (cut == std::string_view::npos && gamePattern.size() >= 2 && gamePattern[1] == ':') {
        folder = gamePattern.substr(0, 2);
        pattern = gamePattern.substr(2);
    }
    if (pattern.empty()) {
        return false;
    }
    if (pattern.find_first_of("*?") == std::string_view::npos) {
        // One exact name: resolve it instead of listing the folder.
        bool exists = false;
        const std::string path = PlatResolveHostPath(gamePattern, exists);
        PlatFindData data;
        if (!exists || !SearchStat(path, data.mInfo)) {
            return false;
        }
        const size_t slash = path.rfind('/');
        // The name comes from the resolved path, so asking for "sub" gives "Sub" if that is the
        // spelling on disk.
        data.mName = slash == std::string::npos ? path : path.substr(slash + 1);
        mMatches.push_back(std::move(data));
        return Next(out);
    }
    std::string host = folder.empty() ? std::string(".") : PlatHostPath(folder);
    PlatNoteFileCall();
    if (DIR* d = opendir(host.c_str())) {
        if (host.back() != '/') {
            host += '/';
        }
        while (dirent* e = readdir(d)) {
            std::string_view name = e->d_name;
            if (name == "." || name == ".." || !PlatMatchPattern(pattern, name)) {
                continue;
            }
            // Reached only for an entry that matches, so exactly kMaxMatches matches do not count
            // as cut.
            if (mMatches.size() >= kMaxMatches) {
                mCut = true;
                break;
            }
            PlatFindData data;
            data.mName = e->d_name;
            // An entry whose look-up fails, such as one just deleted, still counts as a match,
            // with an empty info.
            SearchStat(host + data.mName, data.mInfo);
            mMatches.push_back(std::move(data));
        }
        closedir(d);
    }
    // Each name lowered once, not once per comparison.
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(mMatches.size());
    for (size_t i = 0; i < mMatches.size(); ++i) {
        order.emplace_back(PlatLowerAscii(mMatches[i].mName), i);
    }
    // The comparison reads names from mMatches, so nothing may be moved out of it until the sort
    // is done.
    std::sort(order.begin(), order.end(), [this](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : mMatches[a.second].mName < mMatches[b.second].mName;
    });
    std::vector<PlatFindData> sorted;
    sorted.reserve(mMatches.size());
    for (const auto& entry : order) {
        sorted.push_back(std::move(mMatches[entry.second]));
    }
    mMatches = std::move(sorted);
    return Next(out);
}

bool PlatFileSearch::Next(PlatFindData& out) {
    if (!mOpen || mNext >= mMatches.size()) {
        return false;
    }
    out = mMatches[mNext++];
    return true;
}

void PlatFileSearch::Close() {
    mMatches.clear();
    mNext = 0;
    mOpen = false;
    // WasCut must therefore be read before Close or the next First.
    mCut = false;
}

bool PlatFindAny(std::string_view gamePattern, PlatFindData* first) {
    const size_t cut = gamePattern.find_last_of("\\/:");
    const std::string_view name = cut == std::string_view::npos ? gamePattern : gamePattern.substr(cut + 1);
    // Wildcards need the listing and a caller with first needs the data, so both take the full
    // search below.
    if (!first && !name.empty() && name.find_first_of("*?") == std::string_view::npos &&
        PlatFileSnapshotNumber() != 0) {
        // Only whether it is there: the snapshot's listings know that without asking about it.
        bool exists = false;
        PlatResolveHostPath(gamePattern, exists);
        return exists;
    }
    PlatFileSearch search;
    PlatFindData data;
    bool found = search.First(gamePattern, data);
    if (found && first) {
        *first = std::move(data);
    }
    return found;
}

void PlatListSubfolders(std::string_view gameFolder, std::vector<PlatFindData>& folders, bool& cut) {
    folders.clear();
    cut = false;
    std::string host = gameFolder.empty() ? std::string(".") : PlatHostPath(gameFolder);
    std::vector<PlatListedName> listed;
    uint32_t listedEntries = 0;
    // The folders a scan walks are listed again for their files within the same snapshot: one
    // listing serves both.
    if (PlatSnapshotMaybeFolders(host, listed, listedEntries)) {
        if (host.back() != '/') {
            host += '/';
        }
        for (PlatListedName& entry : listed) {
            // Places count entries from 0 in listing order, so the loop can stop at the first one
            // past the limit: 0 to 65535 are kept, 65536 is not.
            if (entry.mPlace >= PlatFileSearch::kMaxMatches) {
                break;
            }
            PlatFindData data;
            data.mName = std::move(entry.mName);
            if (SearchStat(host + data.mName, data.mInfo) && data.mInfo.mIsFolder) {
                folders.push_back(std::move(data));
            }
        }
        cut = listedEntries > PlatFileSearch::kMaxMatches;
        SortFolders(folders);
        return;
    }
    PlatNoteFileCall();
    DIR* d = opendir(host.c_str());
    if (!d) {
        return;
    }
    if (host.back() != '/') {
        host += '/';
    }
    size_t entries = 0;
    while (dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // Counts entries, not folders: with 65537 entries cut is set even if the last one is a
        // plain file.
        if (++entries > PlatFileSearch::kMaxMatches) {
            cut = true;
            break;
        }
        // The listing already says what most entries are; only folders, links and the unknown are
        // asked about.
        if (e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
            continue;
        }
        PlatFindData data;
        data.mName = e->d_name;
        if (SearchStat(host + data.mName, data.mInfo) && data.mInfo.mIsFolder) {
            folders.push_back(std::move(data));
        }
    }
    closedir(d);
    SortFolders(folders);
}
