#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/platform/temp_dir.h"

// One copy of the built game in a folder of its own, with its options written by the game's own
// writer, started as a child process whose output goes to files there, beside its log. A test
// runs the real executable this way as a server or a client beside its own in-process game.
class TsGameCopy {
public:
    // Bounds of every wait: tries of a fixed pause.
    static constexpr int kTries = 1500;
    static constexpr int kPauseMs = 10;

    // An empty preferred address has a server listen on every address.
    TsGameCopy(const char* executable, const char* name, uint16_t joinPort, uint16_t announcePort,
               const char* preferredIP = "127.0.0.1");
    // A copy still running is killed.
    ~TsGameCopy();
    TsGameCopy(const TsGameCopy&) = delete;
    TsGameCopy& operator=(const TsGameCopy&) = delete;

    bool Start(const std::vector<std::string>& words);
    bool IsRunning() const;
    // SIGTERM ends the game through its own shut-down; its exit code, or -1 when it did not end
    // in time or by a signal.
    int Stop();
    // Its exit code once it ended by itself within `seconds`; -1 otherwise.
    int WaitForExit(int seconds);
    std::string Log() const;
    // Every text file the copy wrote: its log, its output and its memory log.
    std::string EveryLog() const;
    bool WaitForLog(const std::string& text, int seconds = kTries / 100) const;
    // The game's data folder: the sample set, and the server script `script` made of the
    // sample's default one with each of `changes` (a text and what it becomes) applied.
    void UseSampleData(const char* script = nullptr,
                       const std::vector<std::pair<std::string, std::string>>& changes = {});
    // Only the sample's interface ("data\shell"): its screens, which make a client join, and its
    // texts; nothing of the missions.
    void UseSampleInterface();
    // The file of timed controls it plays instead of a keyboard.
    void UseInputScript(const std::string& path) { mInputScript = path; }
    // A server that gives its players server access for the password: the options written again
    // with remote access on. False when they were not written.
    bool AllowRemoteAccess(const char* password);
    const TsTempDir& Folder() const { return mDir; }

    bool mWritten = false;
    // Reaches the game through its environment, never its command line; none when empty.
    std::string mPassword;

private:
    bool WriteOptions(bool remoteAccess, const char* password);

    std::string mName;
    uint16_t mJoinPort = 0;
    uint16_t mAnnouncePort = 0;
    std::string mPreferredIP;
    TsTempDir mDir;
    std::string mInputScript;
    pid_t mPid = 0;
    bool mInterfaceOnly = false;
};
