#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the game asks about one directory entry.
struct PlatFileInfo {
    // What the entry leads to: a link to a folder is a folder, and says it is a link.
    bool mIsFolder = false;
    bool mIsLink = false;
    uint64_t mSize = 0;
    // Last write, in nanoseconds since 1970; only compared, never shown.
    uint64_t mWriteTime = 0;
};

// False when the path names nothing. Paths are game paths (see platform/files/path.h).
bool PlatGetFileInfo(std::string_view gamePath, PlatFileInfo& info);

struct PlatFindData {
    std::string mName;
    PlatFileInfo mInfo;
};

// Whether `name` matches the Windows-style pattern without regard to case: '*' any run, '?'
// one character, and a trailing ".*" also matches a name without a dot, so "*.*" is everything.
bool PlatMatchPattern(std::string_view pattern, std::string_view name);

// A folder search: First takes "folder\pattern" (or an exact path) and gives the first match;
// Next gives the following ones. Matches come in name order, "." and ".." left out. The entries
// are taken when the search starts, so files written meanwhile do not disturb it. A folder of
// more than kMaxMatches matches gives the first kMaxMatches the folder lists, and says so.
class PlatFileSearch {
public:
    // Far more than any folder of game data holds; it bounds what a wrong folder costs.
    static constexpr size_t kMaxMatches = 65536;

    PlatFileSearch() = default;
    PlatFileSearch(const PlatFileSearch&) = delete;
    PlatFileSearch& operator=(const PlatFileSearch&) = delete;

    bool First(std::string_view gamePattern, PlatFindData& out);
    bool Next(PlatFindData& out);
    void Close();
    bool IsOpen() const { return mOpen; }
    // True when the last First left matches out.
    bool WasCut() const { return mCut; }

private:
    std::vector<PlatFindData> mMatches;
    size_t mNext = 0;
    bool mOpen = false;
    bool mCut = false;
};

// A one-shot First: whether anything matches.
bool PlatFindAny(std::string_view gamePattern, PlatFindData* first = nullptr);

// The folders in a folder (links to folders among them), in the order a search gives. `cut` says
// the folder held more than PlatFileSearch::kMaxMatches entries and the rest were left out.
void PlatListSubfolders(std::string_view gameFolder, std::vector<PlatFindData>& folders, bool& cut);
