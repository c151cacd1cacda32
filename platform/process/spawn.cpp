/*
 * Starts a program with posix_spawn and leaves it running on its own. The program file and the
 * folder are checked first, then the records that tell the child how to begin are filled, and the
 * argument array is built just before the start. A failure at one step fills `error` and returns
 * false before the next step runs. SpawnRecords keeps the records alive until the start that reads
 * them is over.
 */
#include "platform/process/spawn.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace {

// Owns the two attribute records posix_spawn reads, so every way out destroys them.
class SpawnRecords {
public:
    // Either init can fail alone, so each result is kept apart: destroying a record that was never
    // set up is undefined.
    SpawnRecords() {
        mActionsReady = posix_spawn_file_actions_init(&mActions) == 0;
        mAttributesReady = posix_spawnattr_init(&mAttributes) == 0;
    }
    ~SpawnRecords() {
        if (mActionsReady) {
            posix_spawn_file_actions_destroy(&mActions);
        }
        if (mAttributesReady) {
            posix_spawnattr_destroy(&mAttributes);
        }
    }
    SpawnRecords(const SpawnRecords&) = delete;
    SpawnRecords& operator=(const SpawnRecords&) = delete;

    bool Ready() const { return mActionsReady && mAttributesReady; }

    posix_spawn_file_actions_t mActions{};
    posix_spawnattr_t mAttributes{};

private:
    bool mActionsReady = false;
    bool mAttributesReady = false;
};

std::string SpawnErrorText(int code) {
    return std::strerror(code);
}

} // namespace

bool PlatSpawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder, std::string& error) {
    error.clear();
    // Told apart before the start, so the log says what is wrong rather than what exec said.
    struct stat st {};
    if (program.empty() || stat(program.c_str(), &st) != 0) {
        error = "there is no program " + program;
        return false;
    }
    // A folder can pass the X_OK test, since that bit means search there, so the file type is
    // asked first.
    if (!S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) {
        error = program + " is not a program that can be run";
        return false;
    }
    if (stat(workingFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "there is no folder " + workingFolder + " to start " + program + " in";
        return false;
    }
    SpawnRecords records;
    if (!records.Ready()) {
        error = "no room to start " + program;
        return false;
    }
    // From here on `code` keeps the first failure and the later steps are skipped, so the message
    // gives its cause.
    int code = posix_spawn_file_actions_addchdir_np(&records.mActions, workingFolder.c_str());
    // Sockets and files of the game stay the game's: from 3 on nothing goes over.
    if (code == 0) {
        code = posix_spawn_file_actions_addclosefrom_np(&records.mActions, 3);
    }
    // What the game blocks or ignores (a broken pipe, for its sockets) is not the program's business.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    if (code == 0) {
        code = posix_spawnattr_setsigmask(&records.mAttributes, &none);
    }
    if (code == 0) {
        code = posix_spawnattr_setsigdefault(&records.mAttributes, &defaults);
    }
    if (code == 0) {
        // Without these two flags posix_spawn would ignore the mask and the default set stored
        // above.
        code = posix_spawnattr_setflags(&records.mAttributes,
                                        static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }
    if (code != 0) {
        error = "could not prepare the start of " + program + ": " + SpawnErrorText(code);
        return false;
    }
    // argv[0] is the program's path and a null pointer ends the array, so three arguments take
    // five slots. The pointers borrow the strings' own storage, which must stay unchanged until
    // the start returns.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error number comes back as the result, not through errno.
    code = posix_spawn(&pid, program.c_str(), &records.mActions, &records.mAttributes, argv.data(), environ);
    if (code != 0) {
        error = program + " could not be started: " + SpawnErrorText(code);
        return false;
    }
    return true;
}
