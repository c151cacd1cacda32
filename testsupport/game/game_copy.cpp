/*
 * Runs the built game as a child process in a temporary folder and watches it through its process
 * id and the files it leaves there. The constructor puts the options and the executable in the
 * folder; everything else a test sets has to be set before Start, which forks the child. From then
 * on mPid is the shared state: Stop and WaitForExit clear it once they have collected the child,
 * which leaves the destructor nothing to kill. The log functions read the files afresh on each
 * call, so they can be polled while the game runs.
 */
#include "testsupport/game/game_copy.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "game/scripted_input.h"
#include "testsupport/game/running_game.h"

namespace {

// A file that does not exist yet reads as an empty string, so WaitForLog can poll before the child
// has made its log.
std::string TsReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void TsPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(TsGameCopy::kPauseMs));
}

} // namespace

TsGameCopy::TsGameCopy(const char* executable, const char* name, uint16_t joinPort, uint16_t announcePort,
                       const char* preferredIP)
    : mName(name), mJoinPort(joinPort), mAnnouncePort(announcePort), mPreferredIP(preferredIP) {
    mWritten = WriteOptions(false, "");
    const std::string copy = mDir.File("tessaryne");
    // A link is enough where the folders share a file system: the game's folder is where it
    // was started from.
    if (link(executable, copy.c_str()) != 0) {
        std::filesystem::copy_file(executable, copy);
    }
    chmod(copy.c_str(), 0755);
}

bool TsGameCopy::WriteOptions(bool remoteAccess, const char* password) {
    OruOptions options(KvMachineClass{1200, 512ull * 1024 * 1024});
    options.SetPlayerName(KvString(mName.c_str()));
    options.mJoinPort = mJoinPort;
    options.mAnnouncePort = mAnnouncePort;
    options.mPreferredIP = KvString(mPreferredIP.c_str());
    options.mShowIntro = 0;
    options.mRemoteServerAccess = remoteAccess ? 1 : 0;
    options.mRemoteServerPasswd = KvString(password);
    KvDirectories directories;
    directories.SetRoot(KvString(mDir.Path().c_str()));
    options.SetDirectories(&directories);
    return options.Save();
}

bool TsGameCopy::AllowRemoteAccess(const char* password) {
    mWritten = WriteOptions(true, password);
    return mWritten;
}

TsGameCopy::~TsGameCopy() {
    if (mPid > 0) {
        // SIGKILL cannot be caught, so the blocking wait returns. mDir is destroyed after this
        // body, when the child no longer uses the folder.
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
}

bool TsGameCopy::Start(const std::vector<std::string>& words) {
    const std::string copy = mDir.File("tessaryne");
    const std::string out = mDir.File("stdout.txt");
    mPid = fork();
    if (mPid == 0) {
        if (mPassword.empty()) {
            unsetenv("TESS_PASSWORD");
        } else {
            setenv("TESS_PASSWORD", mPassword.c_str(), 1);
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (!mInputScript.empty()) {
            setenv(OruScriptedInput::kPathVariable, mInputScript.c_str(), 1);
        }
        // An exit code of 97 tells the test that the output could not be redirected, 98 that execv
        // failed.
        if (!freopen(out.c_str(), "w", stdout) || !freopen(out.c_str(), "a", stderr)) {
            _exit(97);
        }
        // execv wants writable strings and a null at the end: the words -a and b give copy, -a, b,
        // null. argv points into owned, which must not change once the loop has run.
        std::vector<std::string> owned(words);
        std::vector<char*> argv{const_cast<char*>(copy.c_str())};
        for (std::string& word : owned) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        execv(copy.c_str(), argv.data());
        _exit(98);
    }
    return mPid > 0;
}

bool TsGameCopy::IsRunning() const {
    return mPid > 0 && waitpid(mPid, nullptr, WNOHANG) == 0;
}

int TsGameCopy::Stop() {
    if (mPid <= 0 || kill(mPid, SIGTERM) != 0) {
        return -1;
    }
    int status = 0;
    // At most 1500 tries of 10 ms, about 15 seconds. A child still running then keeps its mPid, so
    // the destructor kills it.
    for (int tries = 0; tries < kTries; ++tries) {
        const pid_t ended = waitpid(mPid, &status, WNOHANG);
        if (ended == mPid) {
            mPid = 0;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        TsPause();
    }
    return -1;
}

int TsGameCopy::WaitForExit(int seconds) {
    int status = 0;
    // Without a child, or with one already collected, mPid is not above 0 and the result is -1 at
    // once.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
         mPid > 0 && std::chrono::steady_clock::now() < until;) {
        if (waitpid(mPid, &status, WNOHANG) == mPid) {
            mPid = 0;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        TsPause();
    }
    return -1;
}

std::string TsGameCopy::Log() const {
    return TsReadText(mDir.File("Game.log"));
}

std::string TsGameCopy::EveryLog() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(mDir.Path())) {
        const std::string name = entry.path().filename().string();
        if (name != "tessaryne" && name != "options.xml") {
            all += TsReadText(entry.path().string());
        }
    }
    return all;
}

bool TsGameCopy::WaitForLog(const std::string& text, int seconds) const {
    // The whole log is searched each time, so text written before the call counts as well.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
         std::chrono::steady_clock::now() < until;) {
        if (Log().find(text) != std::string::npos) {
            return true;
        }
        TsPause();
    }
    return false;
}

void TsGameCopy::UseSampleInterface() {
    mInterfaceOnly = true;
    std::filesystem::create_directories(mDir.File("data"));
    std::filesystem::copy(std::filesystem::path(TESS_SAMPLE_DIR) / "data" / "shell", mDir.File("data/shell"),
                          std::filesystem::copy_options::recursive);
}

void TsGameCopy::UseSampleData(const char* script,
                               const std::vector<std::pair<std::string, std::string>>& changes) {
    // The whole set holds the interface too.
    if (mInterfaceOnly) {
        // TsCopySampleData throws on a file that already exists under data, so the interface
        // copied earlier has to go first.
        std::filesystem::remove_all(mDir.File("data"));
        mInterfaceOnly = false;
    }
    TsCopySampleData(mDir);
    if (!script) {
        return;
    }
    std::string text = TsReadText(mDir.File("data/save/script/default.ass"));
    for (const auto& [from, to] : changes) {
        // Changes apply in order, each to the first match in the text as changed so far. A text
        // that is not found fails the test and returns before the script is written.
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    std::ofstream(mDir.File(std::string("data/save/script/") + script)) << text;
}
