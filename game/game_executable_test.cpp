/*
 * Runs the built game as a child process and judges it from outside, by its exit code, the files
 * it writes and its entries in /proc. A test makes two temporary folders, one holding the copied
 * executable and one to start it from, so that it can tell which of them a file lands in. The
 * usual course is to lay out data, start the copy, poll a log until a known line appears, look at
 * the live process, stop it with a signal and read the files again. What a process shows in /proc
 * has to be read before the stop, and what it writes at shut-down after it.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/platform/temp_dir.h"

namespace {

// A file that does not exist reads as an empty string, the same as an empty file. WaitForText
// relies on this to poll for a log before the game has created it, and tests compare with "" to
// show that nothing was written.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The options every copy starts with unless its test made its own: the server takes the
// loopback address, so its LAN announcements stay on this machine even outside a private network.
constexpr char kLoopbackOptions[] =
    "<OptionsFile><Multiplayer><PreferredIP>127.0.0.1</PreferredIP></Multiplayer></OptionsFile>\n";

// Starts a copy of the game in its own folder.
pid_t StartGameCopy(const TsTempDir& dir, const TsTempDir& startDir, const std::vector<std::string>& words) {
    // A test that wants other options puts its options.xml in place before the call. A fifo counts
    // as existing too, so it is left alone; opening one for writing here would block until
    // somebody read it.
    if (!std::filesystem::exists(dir.File("options.xml"))) {
        std::ofstream(dir.File("options.xml")) << kLoopbackOptions;
    }
    std::string copy = dir.File("tessaryne");
    {
        // The inner block closes both streams before the fork. That flushes the copy to disk, and
        // Linux refuses to execute a file that is still open for writing.
        std::ifstream from(TESS_GAME_EXECUTABLE, std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
    }
    // A file made through ofstream has no execute permission, so execv would fail without this.
    chmod(copy.c_str(), 0755);
    pid_t pid = fork();
    if (pid == 0) {
        // Started from elsewhere: the game moves to its own folder.
        if (chdir(startDir.Path().c_str()) != 0) {
            // _exit leaves without running the test program's exit handlers or flushing its
            // buffers a second time in the child. Code 99 means the folder change failed and 98
            // below that execv did; either one fails StopGame's check for code 0.
            _exit(99);
        }
        std::vector<char*> argv{copy.data()};
        // execv wants writable char pointers, so the words are copied first. The copies must stay
        // unchanged until execv, since argv points into them; the closing null pointer marks the
        // end of the list.
        std::vector<std::string> owned(words);
        for (std::string& word : owned) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        execv(copy.c_str(), argv.data());
        _exit(98);
    }
    return pid;
}

// Waits a bounded time for a text to appear in a file another process writes.
// Up to 30 s: a sanitized start-up on a loaded machine can take several.
std::string WaitForText(const std::string& path, const std::string& text) {
    std::string contents;
    // The contents start empty, so there is a 10 ms sleep before the first read; 3000 tries of 10
    // ms make the 30 s. When time runs out the last contents come back without the text, so a
    // caller that depends on it has to search the result itself.
    for (int tries = 0; tries < 3000 && contents.find(text) == std::string::npos; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        contents = ReadWholeFile(path);
    }
    return contents;
}

// Sends the signal and waits for the game, which must end through its own shut-down with code 0.
void StopGame(pid_t pid, int signal) {
    // A fatal assertion in a helper returns from the helper alone, which is why the tests wrap
    // this call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A process killed by the signal's default action has not exited in this sense, so this tells
    // a handled signal from an unhandled one.
    ASSERT_TRUE(WIFEXITED(status)) << "the signal ends the game through its own shut-down";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Each line must stand in the memory log, with its value, after the one before it.
template <size_t N> void ExpectMemoryLinesInOrder(const std::string& memory, const char* const (&lines)[N]) {
    size_t at = 0;
    for (const char* line : lines) {
        // The " = " keeps a line from matching a longer one that begins with the same words. Other
        // lines may stand between two expected ones. The search resumes at the start of the last
        // match, so the same line listed twice would be met by one occurrence.
        size_t found = memory.find(std::string(line) + " = ", at);
        ASSERT_NE(found, std::string::npos) << line << " missing or out of order in:\n" << memory;
        at = found;
    }
}

TEST(GameExecutableTest, DedicatedServerRunsUntilTerminatedAndShutsDownInOrder) {
    TsTempDir dir;
    TsTempDir startDir;
    pid_t pid = StartGameCopy(dir, startDir, {"-autoserve"});
    ASSERT_GT(pid, 0);
    // The game tells it has started by writing its log.
    const std::string log = WaitForText(dir.File("Game.log"), "User's system configuration");
    ASSERT_NE(log.find("User's system configuration"), std::string::npos);
    // The pause gives a server that would quit just after its start-up time to do so. With
    // WNOHANG, waitpid then returns 0 for a child still running and its pid for one that has
    // ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "a dedicated server keeps running";
    ASSERT_NO_FATAL_FAILURE(StopGame(pid, SIGTERM));
    EXPECT_NE(ReadWholeFile(dir.File("Game.log")).find("User's system configuration"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(startDir.File("Game.log")), "") << "the log lies beside the executable";
    EXPECT_EQ(ReadWholeFile(startDir.File("memory.log")), "") << "no memory log without memdump";
    // Read after the stop, because the options are saved at shut-down. JoinPort was not in the
    // options the copy started with, so finding it shows that the game wrote the file itself,
    // whereas PreferredIP was there and has to survive the rewrite.
    const std::string options = ReadWholeFile(dir.File("options.xml"));
    EXPECT_NE(options.find("<JoinPort>"), std::string::npos)
        << "the options are saved beside the executable at shut-down:\n"
        << options;
    EXPECT_NE(options.find("<PreferredIP>127.0.0.1</PreferredIP>"), std::string::npos)
        << "read from there at start-up, the loopback was this machine's address:\n"
        << options;
    EXPECT_EQ(ReadWholeFile(startDir.File("options.xml")), "");
}

TEST(GameExecutableTest, PasswordGivenOnTheCommandLineIsHiddenFromTheProcessList) {
    TsTempDir dir;
    TsTempDir startDir;
    pid_t pid = StartGameCopy(dir, startDir, {"-autoserve", "-password", "s3cret-word"});
    ASSERT_GT(pid, 0);
    // Waiting for this line lets the game get through its command line before the arguments are
    // looked at.
    const std::string log = WaitForText(dir.File("Game.log"), "User's system configuration");
    // What ps shows: the arguments, each ended by a zero byte.
    std::string shown = ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
    ASSERT_NO_FATAL_FAILURE(StopGame(pid, SIGTERM));
    // The length of 10 takes in the zero byte after the nine letters of "-password"; without it
    // the string would end before that byte. Finding the option also proves that the arguments
    // were really read, so the missing value below does not come from an empty read.
    EXPECT_NE(shown.find(std::string("-password\0", 10)), std::string::npos) << shown;
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << "the value is overwritten";
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << "nor is it logged";
}

TEST(GameExecutableTest, AServerWhosePasswordFileCannotBeReadStopsAtOnceWithACodeAndALine) {
    TsTempDir dir;
    TsTempDir startDir;
    const std::string missing = startDir.File("no-such-password.txt");
    pid_t pid = StartGameCopy(dir, startDir, {"-autoserve", "-passwordfile", missing});
    ASSERT_GT(pid, 0);
    int status = 0;
    // waitpid returns 0 while the game still runs. Once it has ended the call returns its pid,
    // fills in the status and ends the loop, so a quick refusal does not cost the full 30 s.
    for (int tries = 0; tries < 3000 && waitpid(pid, &status, WNOHANG) == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the server ran on without the password it was asked to take";
    }
    EXPECT_NE(WEXITSTATUS(status), 0);
    // A failed chdir or execv in StartGameCopy would give a non-zero code as well, so it is this
    // log line that ties the ending to the password file.
    const std::string log = ReadWholeFile(dir.File("Game.log"));
    EXPECT_NE(log.find("OruStateMgr: The password file " + missing +
                       " could not be opened; the game does not start without the password it was asked to "
                       "take from it\n"),
              std::string::npos)
        << log;
}

TEST(GameExecutableTest, MemdumpLogsCreationAndInitialisationInOrder) {
    TsTempDir dir;
    TsTempDir startDir;
    // The word is in capitals here and in small letters in other tests, and both have to turn the
    // memory log on. Unlike Game.log, that log is looked for in the folder the game was started
    // from.
    pid_t pid = StartGameCopy(dir, startDir, {"MEMDUMP", "-autoserve"});
    ASSERT_GT(pid, 0);
    WaitForText(startDir.File("memory.log"), "Main: Game started");
    ASSERT_NO_FATAL_FAILURE(StopGame(pid, SIGINT));

    // Read again after the stop, since the last lines expected, from "Main: Game shutdown" on, are
    // written while the game ends.
    const std::string memory = ReadWholeFile(startDir.File("memory.log"));
    // The managers listed are all created before the first is initialised, and the two orders
    // differ: the data manager is created before the AI manager but initialised after it, and the
    // class utilities move ahead of the message manager.
    const char* const expectedOrder[] = {"Main: Memory at start",
                                         "Main: Initial Corvane setup",
                                         "Main: Window class",
                                         "OruGameMgr::Initialize: Clock created",
                                         "OruGameMgr::Initialize: Message manager created",
                                         "OruGameMgr::Initialize: State manager created",
                                         "OruGameMgr::Initialize: Rules manager created",
                                         "OruGameMgr::Initialize: File utilities created",
                                         "OruGameMgr::Initialize: Class utilities created",
                                         "OruGameMgr::Initialize: Data manager created",
                                         "OruGameMgr::Initialize: Input manager created",
                                         "OruGameMgr::Initialize: AI manager created",
                                         "OruGameMgr::Initialize: Game object manager created",
                                         "OruGameMgr::Initialize: Sim data manager created",
                                         "OruGameMgr::Initialize: Simulation manager created",
                                         "OruGameMgr::Initialize: Script manager created",
                                         "OruGameMgr::Initialize: Display manager created",
                                         "OruGameMgr::Initialize: Effects manager created",
                                         "OruGameMgr::Initialize: Sound manager created",
                                         "OruGameMgr::Initialize: UI data manager created",
                                         "OruGameMgr::Initialize: UI manager created",
                                         "OruGameMgr::Initialize: Game info manager created",
                                         "OruGameMgr::Initialize: Network manager created",
                                         "OruGameMgr::Initialize: Class utilities initialized",
                                         "OruGameMgr::Initialize: Message manager initialized",
                                         "OruGameMgr::Initialize: State manager initialized",
                                         "OruGameMgr::Initialize: Rules manager initialized",
                                         "OruGameMgr::Initialize: File utilities initialized",
                                         "OruGameMgr::Initialize: AI manager initialized",
                                         "OruGameMgr::Initialize: Data manager initialized",
                                         "OruGameMgr::Initialize: UI manager initialized",
                                         "OruGameMgr::Initialize: Input manager initialized",
                                         "OruGameMgr::Initialize: Simulation manager initialized",
                                         "OruGameMgr::Initialize: Script manager initialized",
                                         "KvGameMessageMgr::Initialize: Network manager initialized",
                                         "KvGameMgr::Initialize: Game fully initialized",
                                         "Main: Game initialized",
                                         "Main: Game setup",
                                         "Main: Game started",
                                         "Main: Game shutdown",
                                         "Main: Game released",
                                         "Main: Leaving main"};
    ASSERT_NO_FATAL_FAILURE(ExpectMemoryLinesInOrder(memory, expectedOrder));
    EXPECT_EQ(ReadWholeFile(dir.File("Game.log")).find("OruGameMgr::Initialize"), std::string::npos)
        << "creation and initialisation lines go to the memory log only";
    EXPECT_EQ(ReadWholeFile(dir.File("Game.log")).find("KvGLRenderer"), std::string::npos)
        << "a dedicated server opens no OpenGL context";
}

// This form of copy throws when it fails, so a missing sample folder fails the test at once and
// not later through a game that found no data.
void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

TEST(GameExecutableTest, StartUpLoadsTheSampleDataBesideTheExecutable) {
    TsTempDir dir;
    TsTempDir startDir;
    // The data has to be in place before the game starts, because it is loaded during start-up. It
    // goes into "data" beside the executable, not into the folder the game is started from.
    CopyFolder(std::filesystem::path(TESS_TESTDATA_DIR) / ".." / "sample" / "data", dir.File("data"));
    pid_t pid = StartGameCopy(dir, startDir, {"memdump", "-autoserve"});
    ASSERT_GT(pid, 0);
    WaitForText(startDir.File("memory.log"), "Main: Game started");
    // The movie decoders and what they pull in are loaded with the first movie, not by every start.
    const std::string maps = ReadWholeFile("/proc/" + std::to_string(pid) + "/maps");
    EXPECT_NE(maps.find("libc.so"), std::string::npos) << "the game's map was read";
    // Bare names without a suffix match whatever version of the library is installed.
    for (const char* library : {"libavformat", "libavcodec", "libswscale", "libavutil"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    }
    ASSERT_NO_FATAL_FAILURE(StopGame(pid, SIGTERM));

    const std::string memory = ReadWholeFile(startDir.File("memory.log"));
    // The first and last entries bracket the loading: the steps between them have to fall after
    // the AI manager's initialisation and before the data manager reports its own as done.
    const char* const expectedOrder[] = {"OruGameMgr::Initialize: AI manager initialized",
                                         "OruDataMgr::Initialize: Start",
                                         "OruDataMgr::Initialize: Handheld items done",
                                         "OruDataMgr::Initialize: Projectiles loaded",
                                         "OruDataMgr::Initialize: Guns loaded",
                                         "OruDataMgr::Initialize: Vehicles loaded",
                                         "OruDataMgr::Initialize: Sound vol entries loaded",
                                         "OruDataMgr::Initialize: Combat model loaded",
                                         "OruDataMgr::Initialize: Characters list loaded",
                                         "OruDataMgr::Initialize: Journals list loaded",
                                         "OruDataMgr::Initialize: Campaign state files loaded",
                                         "OruDataMgr::Initialize: Best times loaded",
                                         "OruDataMgr::Initialize: Game types loaded",
                                         "OruDataMgr::Initialize: Mission lobbies loaded",
                                         "OruDataMgr::Initialize: Kit restrictions",
                                         "OruDataMgr::Initialize: Outfits loaded",
                                         "OruDataMgr::Initialize: Unlocked missions loaded",
                                         "OruDataMgr::Initialize: Unlocked outfits loaded",
                                         "OruDataMgr::Initialize: Multiplayer Actors loaded",
                                         "OruDataMgr::Initialize: Loading text files loaded",
                                         "OruGameMgr::Initialize: Data manager initialized"};
    ASSERT_NO_FATAL_FAILURE(ExpectMemoryLinesInOrder(memory, expectedOrder));
    const std::string log = ReadWholeFile(dir.File("Game.log"));
    // These are the beginnings of the messages that a start without data logs, cut before the
    // folder so that a miss in any folder is caught.
    for (const char* kind : {"*.itm", "*.prj", "*.gun", "*.vcl", "*.off", "CmbtModl.xml"}) {
        EXPECT_EQ(log.find(std::string("OruDataMgr: Found no ") + kind), std::string::npos) << kind << "\n"
                                                                                            << log;
    }
    EXPECT_EQ(log.find("Could not load"), std::string::npos) << log;
}

TEST(GameExecutableTest, WithoutDataTheGameLogsTheFoldersSearchedAndRuns) {
    TsTempDir dir;
    TsTempDir startDir;
    pid_t pid = StartGameCopy(dir, startDir, {"-autoserve"});
    ASSERT_GT(pid, 0);
    // Loading texts are the last step in the data manager's order, so once this message is there,
    // those about guns, vehicles, outfits and the combat model should be in the same text.
    std::string log = WaitForText(dir.File("Game.log"), "OruDataMgr: Found no loading*.txt");
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "still running";
    ASSERT_NO_FATAL_FAILURE(StopGame(pid, SIGTERM));

    // The folders as this machine spells them, under the folder the game runs in.
    const std::string root = dir.Path();
    // The start folder differs from the root used here, so these lines also show that the search
    // goes by the executable's folder. CmbtModl.xml is reported against the whole root and not
    // against one folder under it.
    for (const std::string& line : {"OruDataMgr: Found no *.gun in " + root + "/data/equip",
                                    "OruDataMgr: Found no *.vcl in " + root + "/data/actor",
                                    "OruDataMgr: Found no *.off in " + root + "/data/outfits",
                                    "OruDataMgr: Found no CmbtModl.xml in any data source under " + root}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

// The mission named on the command line, a gun and the options are fifos: nothing waits on them,
// the game starts and SIGINT ends it through its own shut-down.
TEST(GameExecutableTest, WithFifosForTheCommandLineMissionAndDataSigintEndsTheGame) {
    TsTempDir dir;
    TsTempDir startDir;
    CopyFolder(std::filesystem::path(TESS_TESTDATA_DIR) / ".." / "sample" / "data", dir.File("data"));
    // Opening a fifo for reading normally blocks until a writer comes, and none does here, so a
    // game that simply opened one would hang before "Main: Game started". The fifos are made
    // before StartGameCopy, which then finds an options.xml and does not write its own; remove
    // just returns false for a file that is not there.
    for (const char* file : {"data/mission/hill_patrol.mis", "data/equip/rifle_ar7.gun", "options.xml"}) {
        std::filesystem::remove(dir.File(file));
        ASSERT_EQ(mkfifo(dir.File(file).c_str(), 0600), 0) << file;
    }
    pid_t pid = StartGameCopy(dir, startDir, {"memdump", "-mission", "hill_patrol.mis"});
    ASSERT_GT(pid, 0);
    const std::string memory = WaitForText(startDir.File("memory.log"), "Main: Game started");
    // A game stuck in start-up may not react to SIGINT, so it is killed outright and reaped. Both
    // come before FAIL, which returns from the test and would otherwise leave the process running.
    if (memory.find("Main: Game started") == std::string::npos) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "start-up did not end:\n" << ReadWholeFile(dir.File("Game.log"));
    }
    ASSERT_NO_FATAL_FAILURE(StopGame(pid, SIGINT));
    const std::string log = ReadWholeFile(dir.File("Game.log"));
    EXPECT_NE(log.find(dir.Path() + "/data/equip/rifle_ar7.gun is not a regular file"), std::string::npos)
        << log;
}

} // namespace
