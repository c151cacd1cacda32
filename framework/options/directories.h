#pragma once

#include "foundation/strings/string.h"

// Where the game's folders are: every data and save folder derived from one root, the folder
// that holds "data" and "mods" (the executable's folder unless told otherwise). Paths are in the
// game's form, "\"-separated; the platform layer resolves them against the real folders.
class KvDirectories {
public:
    // The root is the fallback root and every folder is unset until SetRoot.
    KvDirectories();
    virtual ~KvDirectories();
    KvDirectories(const KvDirectories&) = default;
    KvDirectories& operator=(const KvDirectories&) = default;

    // Stores the root without one trailing separator and sets every folder below it.
    virtual void SetRoot(const KvString& root);
    // The current folder becomes the root; when it cannot be read, the fallback root does, with
    // two log lines.
    void SetRootFromCurrentDirectory();

    // The executable's folder, or "." when the system does not tell.
    static KvString GetDefaultRoot();

    KvString mRoot;
    KvString mActors;
    KvString mCharacters;
    KvString mMaps;
    KvString mMotions;
    KvString mMissions;
    KvString mMusic;
    KvString mOrigMissSound;
    KvString mReplays;
    KvString mSavedGames;
    // Where the running campaign or quick mission keeps its replays and saved games; they start
    // as the two folders above and are pointed into the mission's mod later.
    KvString mCurrentReplays;
    KvString mCurrentSavedGames;
    KvString mModels;
    KvString mTextures;
    KvString mShellArt;
    KvString mShellFonts;

protected:
    // root + "\data\..." for the folders below the root.
    KvString Below(const char* text) const { return mRoot + text; }
};

// The engine's directory set: seven more folders.
class OruDirectories : public KvDirectories {
public:
    OruDirectories() = default;
    void SetRoot(const KvString& root) override;

    KvString mEquipment;
    KvString mTemporary;
    KvString mKits;
    KvString mScriptSaves;
    KvString mShell;
    KvString mOutfits;
    // The player's own files: the key mapping.
    KvString mPlayerFiles;
};

// Creates the folder chain of an absolute path (a drive, or a leading separator), one folder per
// separator, parents first, so a path should end with a separator for its last folder to be made.
// The result is that of the last folder: false when it already existed or could not be made, and
// true for a path without separators. A relative or empty path creates nothing and gives false.
bool CreateDirectoryPath(const KvString& path);
