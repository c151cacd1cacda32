/*
 * Derives the game's folders from one root and creates folder chains on disk. SetRoot does the
 * deriving: it stores the root and then builds each path by appending a fixed tail to it, and the
 * derived class adds its own folders after the base has run. The root comes from the caller, from
 * the current folder, or from the executable's folder when the current one cannot be read. Setting
 * paths touches no disk; CreateDirectoryPath is the separate step that makes folders.
 */
#include "framework/options/directories.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"

KvDirectories::KvDirectories() : mRoot(GetDefaultRoot()) {}

KvDirectories::~KvDirectories() = default;

KvString KvDirectories::GetDefaultRoot() {
    const std::string executable = PlatGetExecutableGamePath();
    const size_t separator = executable.find_last_of("\\/");
    // A separator at position 0 would leave an empty root, so that case also gives ".". Otherwise
    // "C:\game\oru.exe" gives "C:\game".
    if (separator == std::string::npos || separator == 0) {
        return KvString(".");
    }
    return KvString(executable.substr(0, separator).c_str());
}

void KvDirectories::SetRoot(const KvString& root) {
    std::string text = root.Chars() ? root.Chars() : "";
    // The tails start with a separator of their own: "C:\game\" becomes "C:\game" and then
    // "C:\game\data\actor", without a doubled one.
    if (!text.empty() && (text.back() == '\\' || text.back() == '/')) {
        text.pop_back();
    }
    mRoot = text.c_str();
    mActors = Below("\\data\\actor");
    mCharacters = Below("\\data\\character");
    mMaps = Below("\\data\\map");
    mMotions = Below("\\data\\motion");
    mMissions = Below("\\data\\mission");
    mMusic = Below("\\data\\sound\\music");
    mOrigMissSound = Below("\\mods\\origmiss\\sound");
    mReplays = Below("\\data\\save\\replay");
    mSavedGames = Below("\\data\\save\\game");
    // Each SetRoot resets these two, so a mission's own folders have to be pointed to again after
    // it.
    mCurrentReplays = mReplays;
    mCurrentSavedGames = mSavedGames;
    mModels = Below("\\data\\model");
    mTextures = Below("\\data\\textures");
    mShellArt = Below("\\data\\shell\\art");
    mShellFonts = Below("\\data\\shell\\fonts");
}

void KvDirectories::SetRootFromCurrentDirectory() {
    // Cleared so that an error left by some earlier call is not reported as the reason.
    errno = 0;
    const std::string current = PlatGetCurrentFolder();
    if (!current.empty()) {
        // SetRoot is virtual, so a derived set fills its additional folders on this path too.
        SetRoot(KvString(current.c_str()));
        return;
    }
    // Kept at once, because the calls that follow may change errno.
    const int error = errno;
    const KvString fallback = GetDefaultRoot();
    KvLog("OPTIONS: Error getting current directory: ", error ? std::strerror(error) : "unknown error");
    KvLog("OPTIONS: Using default of ", PlatHostPath(fallback.Chars()));
    SetRoot(fallback);
}

void OruDirectories::SetRoot(const KvString& root) {
    // The base goes first: Below reads mRoot, which still holds the old root until then.
    KvDirectories::SetRoot(root);
    mEquipment = Below("\\data\\equip");
    mTemporary = Below("\\data\\temp");
    mKits = Below("\\data\\kits");
    mScriptSaves = Below("\\data\\save\\script");
    mShell = Below("\\data\\shell");
    mOutfits = Below("\\data\\outfits");
    mPlayerFiles = Below("\\data\\player");
}

namespace {

bool IsDirectoryPathSeparator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

bool CreateDirectoryPath(const KvString& path) {
    const char* text = path.Chars();
    if (!text || !*text) {
        return false;
    }
    // Relative paths would land wherever the current folder happens to be.
    const bool absolute = std::strchr(text, ':') != nullptr || IsDirectoryPathSeparator(text[0]);
    if (!absolute) {
        return false;
    }
    const std::string full(text);
    // The folder is nearly always there already: one look settles it, where the walk below looks
    // at every folder above it, the system's own among them.
    const size_t last = full.find_last_of("\\/");
    PlatFileInfo known;
    if (last != std::string::npos && PlatGetFileInfo(full.substr(0, last + 1), known)) {
        // The same answer the walk would give for a last folder that exists.
        return false;
    }
    bool result = true;
    for (size_t i = 0; i < full.size(); ++i) {
        if (!IsDirectoryPathSeparator(full[i])) {
            continue;
        }
        // The separator stays on, so "C:\a\b\" is tried as "C:\", "C:\a\" and "C:\a\b\". Text
        // after the last separator is never made into a folder.
        const std::string folder = full.substr(0, i + 1);
        PlatFileInfo info;
        if (PlatGetFileInfo(folder, info)) {
            // Already there: making it "fails", as the callers expect.
            result = false;
            continue;
        }
        // Overwrites the result of the parents, so a failure higher up shows only through the last
        // folder's own outcome.
        result = PlatCreateFolder(folder);
    }
    return result;
}
