#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/containers/map.h"
#include "foundation/strings/string.h"

class KvConsoleCommand;
class KvConsoleVariable;

// The command interpreter behind the in-game console, ".cfg" files and script actions. Commands,
// variables and variable types are static records registered before main; they are kept in a
// process-wide registry, so a console that is destroyed and created again (the game manager owns
// it) still knows every one of them once BuildMaps has run. Names are found without regard to
// case. One console exists at a time, reached through Get().
class KvConsole {
public:
    static constexpr int32_t kMaxEntries = 256; // per kind of registration
    static constexpr int32_t kLineBytes = 80;   // one command line, terminator included
    static constexpr int32_t kMaxArguments = 32;
    static constexpr int32_t kPrintBytes = 2048;   // one Print, terminator included
    static constexpr int32_t kFileLineBytes = 512; // one line of a command file
    static constexpr int32_t kMaxAliasDepth = 16;
    static constexpr int32_t kMaxFileDepth = 16;
    // Commands one top-level line or file may run, its aliases and nested files included: depth
    // alone still lets a line like `a;a;a;a` inside alias `a` run 4^16 commands.
    static constexpr int32_t kMaxCommandsPerLine = 4096;
    static constexpr int32_t kMaxHistoryLines = 1024;

    // Builds the console when there is none; true when it built one.
    static bool Create();
    static void Destroy();
    static KvConsole* Get();

    // Registration: the record joins the registry (and the console is created when there is none
    // yet). Over kMaxEntries of one kind, or without a name, the record is refused and logged.
    static void AddVariable(KvConsoleVariable* variable);
    static void AddCommand(KvConsoleCommand* command);
    static void AddType(KvConsoleCommand* type);

    // Commands in registration order (the help panel lists the first of them).
    static int32_t GetCommandCount();
    static const char* GetCommandName(int32_t index);

    KvConsole(const KvConsole&) = delete;
    KvConsole& operator=(const KvConsole&) = delete;

    // Files every registered record under its lower-cased name. Nothing is found before this runs.
    void BuildMaps();
    const KvConsoleCommand* FindType(const char* typeName) const;

    // Formats one line (printf style) and runs it; ";" separates commands, "//" starts a comment.
    // A formatted line longer than kLineBytes - 1 is refused with a log line. False for a line
    // with nothing to run.
    bool Execute(bool restricted, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Runs a line as it stands (never a format): typed text, file lines, script actions.
    bool ExecuteText(bool restricted, const char* line);
    // Runs every line of a command file, opened by the name given relative to the current folder.
    bool ExecuteFile(const char* fileName);

    // Adds the formatted text to the history (cut to kPrintBytes - 1 with a log line).
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Entry 0 is the newest; null outside the kept entries.
    const char* GetHistoryLine(int32_t index) const;
    int32_t GetHistoryCount() const { return mHistory.GetCount(); }

    bool GetKeepHistory() const { return mKeepHistory != 0; }
    void SetKeepHistory(bool keep) { mKeepHistory = keep ? 1 : 0; }
    uint32_t GetAccessMask() const { return mAccessMask; }
    void SetAccessMask(uint32_t mask) { mAccessMask = mask; }

    // Stores (or replaces) the alias under its lower-cased name.
    void SetAlias(const char* name, const char* text);
    // Print the registered names beginning with `prefix` (any case; null for all) in name order;
    // variables by running each name, which prints its value.
    void ListVariables(const char* prefix);
    void ListCommands(const char* prefix);
    void ListTypes(const char* prefix);

private:
    KvConsole();
    ~KvConsole() = default;

    // Counts the frames of lines and files being run, so the outermost one can open and close
    // the command budget.
    class KvExpansionScope;

    bool ExecuteBounded(bool restricted, const char* line);
    bool ExecuteFileLines(const char* fileName);
    // Takes one command from the budget; false once the expansion has been stopped.
    bool TakeCommand(const char* name);
    // Ends the whole running expansion: nothing more of the top-level line or file runs.
    void StopExpansion() { mExpansionStopped = 1; }
    bool ExecuteOne(bool restricted, char* line, char* remainder);
    void RunAlias(const KvString& name, const KvString& text);
    void AddHistory(const char* text);
    void ListNames(const KvMap<KvString, const KvConsoleCommand*>& map, const char* prefix);

    KvMap<KvString, KvConsoleVariable*> mVariables;
    KvMap<KvString, const KvConsoleCommand*> mCommands;
    KvMap<KvString, const KvConsoleCommand*> mTypes;
    KvMap<KvString, KvString> mAliases;
    uint8_t mKeepHistory = 1;
    // Oldest first as a ring of at most kMaxHistoryLines; mHistoryNext is the slot written next
    // once the ring is full.
    KvArray<KvString> mHistory{64};
    int32_t mHistoryNext = 0;
    uint32_t mAccessMask = 0;
    int32_t mAliasDepth = 0;
    int32_t mFileDepth = 0;
    int32_t mExpansionLevel = 0;
    int32_t mCommandsRun = 0;
    uint8_t mExpansionStopped = 0;
};
