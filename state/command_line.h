#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"

// The voxel performance test the simulation runs after each map load.
struct OruVoxelTestParams {
    float mIndoorStart = 0.0f;
    float mIndoorStep = 0.0f;
    float mOutdoorStart = 0.0f;
    float mOutdoorStep = 0.0f;
    int32_t mIncrements = 0;
    int32_t mLineChecks = 0;
    bool mWriteCache = false;
};

// What one start-up command line asks for: the mode flags and the names and values its options
// carry. Parsing never fails the start: a malformed line is logged and everything read before
// the fault stays in force.
//
// The password may also come from the environment ("TESS_PASSWORD") or from the first line of a
// file ("-passwordfile <path>"), because a command line can be read by every user of the
// machine. Whichever is given last wins; the environment counts as given first. The password
// is never written to the log.
class OruCommandLine {
public:
    static constexpr const char* kPasswordVariable = "TESS_PASSWORD";
    // A password file whose first line is longer is refused.
    static constexpr size_t kMaxPasswordChars = 255;

    // Reads the options of `text` (null reads nothing) on top of what this already holds.
    void Parse(const char* text);
    // Takes the password from the environment and removes the variable there, so that programs
    // the game starts do not inherit it. False when the variable is not set.
    bool TakePasswordFromEnvironment();

    // The kStateFlag_ bits the options set.
    uint32_t GetModeFlags() const { return mModeFlags; }
    // True when the parse stopped at a fault.
    bool HasFailed() const { return mFailed; }

    // Every name keeps the text as typed, letter case included.
    const KvFileName& GetMissionFileName() const { return mMissionFileName; }
    const KvFileName& GetTOEFileName() const { return mTOEFileName; }
    const KvString& GetClientAddress() const { return mClientAddress; }
    const KvFileName& GetReplayFileName() const { return mReplayFileName; }
    const KvFileName& GetModsSettingFileName() const { return mModsSettingFileName; }
    const KvFileName& GetServerScriptFileName() const { return mServerScriptFileName; }

    bool HasPassword() const { return mHasPassword; }
    const KvString& GetPassword() const { return mPassword; }
    // What was wrong with the first password file that gave no password, as "<path> <what>",
    // or empty: a game asked for a password from a file must not go on without it. A file
    // whose first line is empty gives none.
    const std::string& GetPasswordFileFault() const { return mPasswordFileFault; }
    // Valid when kStateFlag_VoxelTest is set.
    const OruVoxelTestParams& GetVoxelTest() const { return mVoxelTest; }

private:
    class Reader;

    void ParseWords(Reader& words);
    void ReadPasswordFile(const char* path);
    void NotePasswordFileFault(const char* path, const char* what);
    void SetPassword(const char* text);

    uint32_t mModeFlags = 0;
    bool mFailed = false;
    KvFileName mMissionFileName;
    KvFileName mTOEFileName;
    KvString mClientAddress;
    KvFileName mReplayFileName;
    KvFileName mModsSettingFileName;
    KvFileName mServerScriptFileName;
    bool mHasPassword = false;
    KvString mPassword;
    std::string mPasswordFileFault;
    OruVoxelTestParams mVoxelTest;
};

// The one line the parser expects, from a Linux argument vector: the arguments after the
// program's name, separated by single blanks. An argument that is empty or holds a blank, a tab
// or a line break is put in double quotes so it stays one word; double quotes inside such an
// argument cannot be carried and are dropped.
std::string OruJoinCommandLine(int argc, const char* const* argv);

// The length of the longest leading part of `text` that holds at most `maxChars` characters
// and ends where a word ends (a quoted word counts as one), so that cutting a long command
// line never leaves half a word to be read as a value.
size_t OruCommandLineCutLength(const char* text, size_t maxChars);

// Overwrites the value that follows each "-password" in the argument vector with '*', so that
// the process list no longer shows it. Call it after the line has been joined.
void OruHideCommandLinePassword(int argc, char** argv);
