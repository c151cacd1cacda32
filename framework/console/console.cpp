/*
 * Runs text commands that read and change registered variables, call registered commands or expand
 * aliases. Static records enter a registry that outlives the console; BuildMaps turns it into
 * look-up maps with lower-case keys, and must run before a registered name can be found. Execute,
 * ExecuteText and ExecuteFile all lead to ExecuteBounded, which splits a line at semicolons and
 * hands each command to ExecuteOne. Aliases and command files come back in through the same path,
 * so depth limits and one shared command count bound the work a single call can start. Print feeds
 * a ring of history lines.
 */
#include "framework/console/console.h"

#include <cerrno>
#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/diagnostics/log_stream.h"
#include "framework/console/console_command.h"
#include "framework/console/console_variable.h"

namespace {

// The registrations outlive any one console. Plain zero-initialised data, so it is ready before
// the first static record is constructed, whatever the order of the files.
struct KvConsoleRegistry {
    KvConsoleVariable* variables[KvConsole::kMaxEntries];
    int32_t variableCount;
    KvConsoleCommand* commands[KvConsole::kMaxEntries];
    int32_t commandCount;
    KvConsoleCommand* types[KvConsole::kMaxEntries];
    int32_t typeCount;
    // Shared by all three kinds, and reported by BuildMaps.
    int32_t refusedCount;
};

KvConsoleRegistry& ConsoleRegistry() {
    static KvConsoleRegistry registry{};
    return registry;
}

// Returns the pointer by reference so that Create and Destroy can replace it. It is null before
// the first Create and after Destroy.
KvConsole*& ConsoleInstance() {
    static KvConsole* console = nullptr;
    return console;
}

char ConsoleLowerChar(char c) {
    // Changes A to Z only and ignores the locale; other bytes pass through as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ConsoleEqualsNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (ConsoleLowerChar(*a) != ConsoleLowerChar(*b)) {
            return false;
        }
    }
    // The loop ends when either text does, so this is true only if both ended together: "on"
    // against "one" compares the zero with 'e' and fails.
    return *a == *b;
}

// A null or empty prefix matches any text, which is how the list commands show everything when
// given no argument.
bool ConsoleStartsWithNoCase(const char* text, const char* prefix) {
    if (!prefix) {
        return true;
    }
    for (; *prefix; ++text, ++prefix) {
        if (!*text || ConsoleLowerChar(*text) != ConsoleLowerChar(*prefix)) {
            return false;
        }
    }
    return true;
}

// Both the maps' keys and the names looked up go through here, which is what makes names
// case-insensitive.
KvString ConsoleLowerKey(const char* name) {
    KvString key(name);
    key.MakeLower();
    return key;
}

// A line's start for log lines about it.
std::string ConsoleLineStart(const char* line) {
    // strnlen reads at most 40 bytes, so long lines stay short in the log.
    return std::string(line, strnlen(line, 40));
}

// Joins argv[first..] with single blanks into out (size bytes), cutting with a log line.
void ConsoleJoinWords(int32_t argc, const char** argv, int32_t first, char* out, size_t size) {
    size_t used = 0;
    out[0] = '\0';
    for (int32_t i = first; i < argc; ++i) {
        // snprintf returns the length it wanted to write, so a result of size - used or more means
        // the text was cut; out still ends with a zero then. The buffer must hold at least one
        // byte.
        const int n = std::snprintf(out + used, size - used, i == first ? "%s" : " %s", argv[i]);
        if (n < 0 || static_cast<size_t>(n) >= size - used) {
            KvLog("KvConsole: text cut to ", size - 1, " characters: ", ConsoleLineStart(out));
            return;
        }
        used += static_cast<size_t>(n);
    }
}

// Decimal text to a number the way atoi does, but without its undefined overflow.
int32_t ConsoleToInt(const char* text) {
    // strtoll stops at its own limits and the checks below narrow that to 32 bits: "3000000000"
    // gives 2147483647. Text that does not start with a number gives 0, and "12abc" gives 12.
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

float ConsoleToFloat(const char* text) {
    const double v = std::strtod(text, nullptr);
    // A double beyond the float range is held at the largest finite float, as converting it
    // directly would be undefined.
    if (v > FLT_MAX) {
        return FLT_MAX;
    }
    if (v < -FLT_MAX) {
        return -FLT_MAX;
    }
    return static_cast<float>(v);
}

bool ConsoleIsOneOf(const char* op, std::initializer_list<const char*> operators) {
    for (const char* candidate : operators) {
        if (std::strcmp(op, candidate) == 0) {
            return true;
        }
    }
    return false;
}

void ConsoleMissingOperand(KvConsole* console, const KvConsoleVariable* variable, const char* op) {
    console->Print("[?] %s %s value\n", variable->GetName(), op);
}

void ConsoleRefuseDivision(KvConsole* console, const KvConsoleVariable* variable, const char* op) {
    KvLog("KvConsole: ", variable->GetName(), " ", op, " 0 refused: division by zero");
    console->Print(" %s %s 0: division by zero refused\n", variable->GetName(), op);
}

// Without an argument prints the value, with a plain number sets it, and with an operator applies
// the operand after it. The checks at the top matter because commands share this signature and are
// called with a null variable.
uint8_t ConsoleTypeFloat(KvConsoleVariable* variable, int32_t argc, const char** argv) {
    KvConsole* console = KvConsole::Get();
    if (!console || !variable || !variable->GetAddress()) {
        return 0;
    }
    float& value = *static_cast<float*>(variable->GetAddress());
    if (argc < 2) {
        console->Print(" %s = %.4f\n", variable->GetName(), static_cast<double>(value));
        return 1;
    }
    const char* op = argv[1];
    // The whole word has to match, so "-5" is not taken for an operator: "x -5" sets x to -5,
    // while "x -= 5" subtracts.
    if (!ConsoleIsOneOf(op, {"=", "+=", "-=", "*=", "/="})) {
        value = ConsoleToFloat(op);
        return 1;
    }
    if (argc < 3) {
        ConsoleMissingOperand(console, variable, op);
        return 0;
    }
    const float operand = ConsoleToFloat(argv[2]);
    // One character is enough here, since the word is known to be one of the five operators; the
    // default case is "/=".
    switch (op[0]) {
    case '=':
        value = operand;
        break;
    case '+':
        value += operand;
        break;
    case '-':
        value -= operand;
        break;
    case '*':
        value *= operand;
        break;
    default:
        if (operand == 0.0f) {
            ConsoleRefuseDivision(console, variable, op);
            return 0;
        }
        value /= operand;
        break;
    }
    return 1;
}

// Works like ConsoleTypeFloat, with bit operators, a remainder and the words on, off and tog
// added. A word that is none of these is read as a number, so unknown text sets 0.
uint8_t ConsoleTypeInt(KvConsoleVariable* variable, int32_t argc, const char** argv) {
    KvConsole* console = KvConsole::Get();
    if (!console || !variable || !variable->GetAddress()) {
        return 0;
    }
    int32_t& value = *static_cast<int32_t*>(variable->GetAddress());
    if (argc < 2) {
        console->Print(" %s = %d\n", variable->GetName(), value);
        return 1;
    }
    const char* op = argv[1];
    if (ConsoleIsOneOf(op, {"=", "+=", "-=", "*=", "/=", "&=", "|=", "^=", "%="})) {
        if (argc < 3) {
            ConsoleMissingOperand(console, variable, op);
            return 0;
        }
        // In 64 bits and wrapped back, so overflow (INT32_MIN / -1 too) is defined.
        const int64_t a = value;
        const int64_t b = ConsoleToInt(argv[2]);
        int64_t result = 0;
        switch (op[0]) {
        case '=':
            result = b;
            break;
        case '+':
            result = a + b;
            break;
        case '-':
            result = a - b;
            break;
        case '*':
            result = a * b;
            break;
        case '&':
            result = a & b;
            break;
        case '|':
            result = a | b;
            break;
        case '^':
            result = a ^ b;
            break;
        default:
            if (b == 0) {
                ConsoleRefuseDivision(console, variable, op);
                return 0;
            }
            // The default case serves both "/=" and "%=", so the zero check above covers both.
            result = op[0] == '/' ? a / b : a % b;
            break;
        }
        // Keeps the low 32 bits: INT32_MIN / -1 is 2147483648 in 64 bits and comes back as
        // INT32_MIN, and 2147483647 + 1 does too.
        value = static_cast<int32_t>(static_cast<uint32_t>(result));
    } else if (ConsoleEqualsNoCase(op, "on")) {
        value = 1;
    } else if (ConsoleEqualsNoCase(op, "off")) {
        value = 0;
    } else if (ConsoleEqualsNoCase(op, "tog")) {
        value = value == 0 ? 1 : 0;
    } else {
        value = ConsoleToInt(op);
    }
    return 1;
}

// The variable is one byte, and only 0 or 1 is ever stored in it, whatever number is given: "flag
// 5" stores 1.
uint8_t ConsoleTypeBool(KvConsoleVariable* variable, int32_t argc, const char** argv) {
    KvConsole* console = KvConsole::Get();
    if (!console || !variable || !variable->GetAddress()) {
        return 0;
    }
    uint8_t& value = *static_cast<uint8_t*>(variable->GetAddress());
    const bool current = value != 0;
    if (argc < 2) {
        console->Print(current ? " %s = true\n" : " %s = false\n", variable->GetName());
        return 1;
    }
    const char* op = argv[1];
    bool result;
    if (ConsoleIsOneOf(op, {"=", "^="})) {
        if (argc < 3) {
            ConsoleMissingOperand(console, variable, op);
            return 0;
        }
        const bool operand = ConsoleToInt(argv[2]) != 0;
        // For "^=" the inequality is an exclusive or: an operand of 1 flips the value and 0 leaves
        // it.
        result = op[0] == '=' ? operand : current != operand;
    } else if (ConsoleEqualsNoCase(op, "on") || ConsoleEqualsNoCase(op, "true")) {
        result = true;
    } else if (ConsoleEqualsNoCase(op, "off") || ConsoleEqualsNoCase(op, "false")) {
        result = false;
    } else if (ConsoleEqualsNoCase(op, "tog")) {
        result = !current;
    } else {
        result = ConsoleToInt(op) != 0;
    }
    value = result ? 1 : 0;
    return 1;
}

uint8_t ConsoleTypeString(KvConsoleVariable* variable, int32_t argc, const char** argv) {
    KvConsole* console = KvConsole::Get();
    if (!console || !variable || !variable->GetAddress()) {
        return 0;
    }
    KvString& value = *static_cast<KvString*>(variable->GetAddress());
    if (argc < 2) {
        console->Print(" %s = \"%s\"\n", variable->GetName(), value.Chars() ? value.Chars() : "");
        return 1;
    }
    std::string joined;
    // Skips a leading "=", so both "name = a b" and "name a b" store "a b". "name =" alone leaves
    // joined empty and clears the string.
    for (int32_t i = std::strcmp(argv[1], "=") == 0 ? 2 : 1; i < argc; ++i) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += argv[i];
    }
    value = joined.c_str();
    return 1;
}

uint8_t ConsoleCmdRem(KvConsoleVariable*, int32_t, const char**) {
    return 1;
}

uint8_t ConsoleCmdEcho(KvConsoleVariable*, int32_t argc, const char** argv) {
    KvConsole* console = KvConsole::Get();
    if (!console) {
        return 0;
    }
    if (argc < 2) {
        console->Print("\n");
        return 1;
    }
    char text[KvConsole::kLineBytes];
    ConsoleJoinWords(argc, argv, 1, text, sizeof text);
    console->Print("%s\n", text);
    return 1;
}

uint8_t ConsoleCmdHelp(KvConsoleVariable*, int32_t, const char**) {
    KvConsole* console = KvConsole::Get();
    if (!console) {
        return 0;
    }
    console->Print("Help: Executing \"listcmds\"\n");
    // Runs as a nested line, so it counts towards the limit of the line that called Help.
    return console->ExecuteText(false, "listcmds") ? 1 : 0;
}

uint8_t ConsoleCmdExec(KvConsoleVariable*, int32_t argc, const char** argv) {
    KvConsole* console = KvConsole::Get();
    if (!console) {
        return 0;
    }
    if (argc < 2) {
        console->Print("[?] EXEC filename.cfg\n");
        return 0;
    }
    if (!console->ExecuteFile(argv[1])) {
        console->Print("EXEC: Unable to execute %s\n", argv[1]);
        return 0;
    }
    return 1;
}

uint8_t ConsoleCmdAlias(KvConsoleVariable*, int32_t argc, const char** argv) {
    KvConsole* console = KvConsole::Get();
    if (!console) {
        return 0;
    }
    if (argc < 3) {
        console->Print("[?] ALIAS <aliasname> <command string>\n");
        return 0;
    }
    char text[KvConsole::kLineBytes];
    // Joins everything after the alias name. A text with several commands must be quoted, as in
    // alias up "x += 1;y += 1", or the semicolon would end the alias command itself.
    ConsoleJoinWords(argc, argv, 2, text, sizeof text);
    console->SetAlias(argv[1], text);
    return 1;
}

uint8_t ConsoleCmdListvars(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (KvConsole* console = KvConsole::Get()) {
        console->ListVariables(argc >= 2 ? argv[1] : nullptr);
    }
    return 1;
}

uint8_t ConsoleCmdListcmds(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (KvConsole* console = KvConsole::Get()) {
        console->ListCommands(argc >= 2 ? argv[1] : nullptr);
    }
    return 1;
}

uint8_t ConsoleCmdListtypes(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (KvConsole* console = KvConsole::Get()) {
        console->ListTypes(argc >= 2 ? argv[1] : nullptr);
    }
    return 1;
}

// The name is what FindType matches against a variable's GetTypeName, ignoring case. The last
// argument is true for the four type handlers and false for the commands below.
KvConsoleCommand sConsoleTypeFloat("float", ConsoleTypeFloat, 0, true);
KvConsoleCommand sConsoleTypeInt("int", ConsoleTypeInt, 0, true);
KvConsoleCommand sConsoleTypeBool("bool", ConsoleTypeBool, 0, true);
KvConsoleCommand sConsoleTypeString("KvConsoleString", ConsoleTypeString, 0, true);

KvConsoleCommand sConsoleCmdRem("Rem", ConsoleCmdRem, 0, false);
KvConsoleCommand sConsoleCmdEcho("Echo", ConsoleCmdEcho, 0, false);
KvConsoleCommand sConsoleCmdHelp("Help", ConsoleCmdHelp, 0, false);
KvConsoleCommand sConsoleCmdExec("Exec", ConsoleCmdExec, 0, false);
KvConsoleCommand sConsoleCmdAlias("Alias", ConsoleCmdAlias, 0, false);
KvConsoleCommand sConsoleCmdListvars("Listvars", ConsoleCmdListvars, 0, false);
KvConsoleCommand sConsoleCmdListcmds("Listcmds", ConsoleCmdListcmds, 0, false);
KvConsoleCommand sConsoleCmdListtypes("Listtypes", ConsoleCmdListtypes, 0, false);

template <typename Record>
void ConsoleRegister(Record* record, Record** table, int32_t& count, const char* kind) {
    KvConsoleRegistry& registry = ConsoleRegistry();
    // A full table refuses the record instead of writing past its end, and a record without a name
    // could not be looked up.
    if (!record || !record->GetName() || count >= KvConsole::kMaxEntries) {
        // Usually before the log exists; BuildMaps reports the count again.
        ++registry.refusedCount;
        KvLog("KvConsole: ", kind,
              " refused: ", record && record->GetName() ? record->GetName() : "(no name)");
    } else {
        table[count++] = record;
    }
    // Makes sure a console exists after any registration, refused or not; Create does nothing if
    // there is one already.
    KvConsole::Create();
}

} // namespace

// Marks one level of execution. Only the outermost scope clears the command count and the stop
// flag, so the nested lines of aliases and files draw on the same allowance, and a stop holds
// until the outermost call has returned.
class KvConsole::KvExpansionScope {
public:
    explicit KvExpansionScope(KvConsole& console) : mConsole(console) {
        if (mConsole.mExpansionLevel == 0) {
            mConsole.mCommandsRun = 0;
            mConsole.mExpansionStopped = 0;
        }
        ++mConsole.mExpansionLevel;
    }
    ~KvExpansionScope() { --mConsole.mExpansionLevel; }
    KvExpansionScope(const KvExpansionScope&) = delete;
    KvExpansionScope& operator=(const KvExpansionScope&) = delete;

private:
    KvConsole& mConsole;
};

KvConsole::KvConsole() = default;

// Returns true only when it made the console. The new one has empty maps, so BuildMaps must follow
// before registered names are found.
bool KvConsole::Create() {
    KvConsole*& console = ConsoleInstance();
    if (console) {
        return false;
    }
    console = new KvConsole();
    return true;
}

// The registry is left alone, so a later Create and BuildMaps bring back the same variables,
// commands and types. Aliases and history go with the console.
void KvConsole::Destroy() {
    KvConsole*& console = ConsoleInstance();
    delete console;
    console = nullptr;
}

KvConsole* KvConsole::Get() {
    return ConsoleInstance();
}

void KvConsole::AddVariable(KvConsoleVariable* variable) {
    KvConsoleRegistry& registry = ConsoleRegistry();
    ConsoleRegister(variable, registry.variables, registry.variableCount, "variable");
}

void KvConsole::AddCommand(KvConsoleCommand* command) {
    KvConsoleRegistry& registry = ConsoleRegistry();
    ConsoleRegister(command, registry.commands, registry.commandCount, "command");
}

void KvConsole::AddType(KvConsoleCommand* type) {
    KvConsoleRegistry& registry = ConsoleRegistry();
    ConsoleRegister(type, registry.types, registry.typeCount, "type");
}

int32_t KvConsole::GetCommandCount() {
    return ConsoleRegistry().commandCount;
}

// Goes by order of registration in the registry, not by the maps, so it works before BuildMaps and
// also lists names registered twice. An index out of range gives null.
const char* KvConsole::GetCommandName(int32_t index) {
    const KvConsoleRegistry& registry = ConsoleRegistry();
    return index >= 0 && index < registry.commandCount ? registry.commands[index]->GetName() : nullptr;
}

// Starts the three maps afresh, so it can be called again to pick up records registered since the
// last call. Aliases are kept. Insert returns a null position when the key exists, which also
// catches names that differ only in case.
void KvConsole::BuildMaps() {
    const KvConsoleRegistry& registry = ConsoleRegistry();
    mVariables.Clear();
    mCommands.Clear();
    mTypes.Clear();
    for (int32_t i = 0; i < registry.variableCount; ++i) {
        if (mVariables.Insert(ConsoleLowerKey(registry.variables[i]->GetName()), registry.variables[i])
                .IsNull()) {
            KvLog("KvConsole::BuildMaps: variable ", registry.variables[i]->GetName(),
                  " registered twice; the first one is kept");
        }
    }
    for (int32_t i = 0; i < registry.commandCount; ++i) {
        if (mCommands.Insert(ConsoleLowerKey(registry.commands[i]->GetName()), registry.commands[i])
                .IsNull()) {
            KvLog("KvConsole::BuildMaps: command ", registry.commands[i]->GetName(),
                  " registered twice; the first one is kept");
        }
    }
    for (int32_t i = 0; i < registry.typeCount; ++i) {
        if (mTypes.Insert(ConsoleLowerKey(registry.types[i]->GetName()), registry.types[i]).IsNull()) {
            KvLog("KvConsole::BuildMaps: type ", registry.types[i]->GetName(),
                  " registered twice; the first one is kept");
        }
    }
    if (registry.refusedCount > 0) {
        KvLog("KvConsole::BuildMaps: ", registry.refusedCount,
              " registrations were refused (no name, or over 256 of one kind)");
    }
}

const KvConsoleCommand* KvConsole::FindType(const char* typeName) const {
    const KvConsoleCommand* type = nullptr;
    if (typeName) {
        mTypes.Lookup(ConsoleLowerKey(typeName), type);
    }
    return type;
}

bool KvConsole::Execute(bool restricted, const char* format, ...) {
    if (!format) {
        return false;
    }
    char line[kLineBytes];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) {
        KvLog("KvConsole::Execute: could not format the line");
        return false;
    }
    // A line that does not fit is refused rather than cut, since its shortened form could mean a
    // different command.
    if (n >= kLineBytes) {
        KvLog("KvConsole::Execute: line of ", n, " characters refused (at most ", kLineBytes - 1,
              "): ", ConsoleLineStart(line), "...");
        return false;
    }
    return ExecuteBounded(restricted, line);
}

// Takes the line as it is, without treating it as a format, so a '%' in an alias or a typed line
// stays an ordinary character.
bool KvConsole::ExecuteText(bool restricted, const char* line) {
    if (!line) {
        return false;
    }
    const size_t length = std::strlen(line);
    if (length >= static_cast<size_t>(kLineBytes)) {
        KvLog("KvConsole::Execute: line of ", length, " characters refused (at most ", kLineBytes - 1,
              "): ", ConsoleLineStart(line), "...");
        return false;
    }
    return ExecuteBounded(restricted, line);
}

bool KvConsole::ExecuteBounded(bool restricted, const char* line) {
    const KvExpansionScope scope(*this);
    char current[kLineBytes];
    // ExecuteOne writes zeros into its line to split it, so it works on a copy and the caller's
    // text stays whole.
    std::snprintf(current, sizeof current, "%s", line);
    for (;;) {
        char remainder[kLineBytes];
        remainder[0] = '\0';
        // For "a;b;c" this runs a and leaves "b;c" in remainder, which becomes the next line.
        // Looping instead of recursing keeps the stack the same however many commands a line
        // holds. The result is that of the last command tried.
        const bool ran = ExecuteOne(restricted, current, remainder);
        if (!ran || remainder[0] == '\0' || mExpansionStopped) {
            return ran;
        }
        std::memcpy(current, remainder, sizeof current);
    }
}

// Splits the first command of line in place and runs it; argv points into line, so the arguments
// last only as long as that buffer. True means that a command was found and taken, not that it
// worked: unknown names and refused access return true as well.
bool KvConsole::ExecuteOne(bool restricted, char* line, char* remainder) {
    if (line[0] == '\0') {
        return false;
    }
    const char* argv[kMaxArguments];
    int32_t argc = 0;
    bool quoted = false;
    bool startsArgument = true;
    for (char* s = line; *s; ++s) {
        const char c = *s;
        // Inside quotes blanks, semicolons and slashes are plain text. The closing quote becomes
        // the argument's end, and the next character may start a new argument even without a blank
        // between.
        if (quoted) {
            if (c == '"') {
                *s = '\0';
                quoted = false;
                startsArgument = true;
            } else if (c == '`') {
                *s = '"';
            }
            continue;
        }
        if (c == ';') {
            *s = '\0';
            // The text behind the semicolon is copied out before the command runs, and
            // ExecuteBounded comes back for it.
            std::snprintf(remainder, kLineBytes, "%s", s + 1);
            break;
        }
        if (c == '/' && s[1] == '/') {
            *s = '\0';
            break;
        }
        // Backquotes stand for quotes one level down: alias hi "echo `a;b`" stores echo "a;b",
        // which passes a;b as one argument when the alias runs.
        if (c == '`') {
            *s = '"';
            continue;
        }
        if (c == ' ') {
            *s = '\0';
            startsArgument = true;
            continue;
        }
        if (startsArgument) {
            if (argc == kMaxArguments) {
                *s = '\0';
                break;
            }
            startsArgument = false;
            // A quote opens a quoted argument only where an argument starts; in the middle of a
            // word it is kept as a character.
            if (c == '"') {
                argv[argc++] = s + 1;
                quoted = true;
            } else {
                argv[argc++] = s;
            }
        }
    }
    // Clearing the remainder ends the loop in ExecuteBounded. TakeCommand counts a command before
    // its name is looked up, so unknown names use up the limit too.
    if (argc == 0 || !TakeCommand(argv[0])) {
        remainder[0] = '\0';
        return false;
    }

    const KvString name = ConsoleLowerKey(argv[0]);
    KvConsoleVariable* variable = nullptr;
    const KvConsoleCommand* command = nullptr;
    KvString aliasText;
    // Variables are looked up first, then commands, then aliases, so an alias that shares a name
    // with either of the others is never reached.
    if (mVariables.Lookup(name, variable)) {
        // Refuses only if the line is restricted and the flags share a bit with mAccessMask; flags
        // of 0 always pass.
        if (restricted && (variable->GetAccessFlags() & mAccessMask) != 0) {
            Print("Access to %s is restricted\n", variable->GetName());
        } else {
            // The type is looked up on first use and kept in the variable, so the types need not
            // be registered before the variables. While none is found, each use tries again.
            if (!variable->GetType()) {
                variable->SetType(FindType(variable->GetTypeName()));
            }
            const KvConsoleCommand* type = variable->GetType();
            if (!type) {
                Print("Unknown data type %s\n", variable->GetTypeName() ? variable->GetTypeName() : "");
            } else if (type->GetHandler()) {
                type->GetHandler()(variable, argc, argv);
            }
        }
    } else if (mCommands.Lookup(name, command)) {
        if (restricted && (command->GetAccessFlags() & mAccessMask) != 0) {
            Print("Access to %s is restricted\n", command->GetName());
        } else if (command->GetHandler()) {
            // Commands share the handler signature with types but have no variable, hence the
            // null.
            command->GetHandler()(nullptr, argc, argv);
        }
    } else if (mAliases.Lookup(name, aliasText)) {
        // Runs from the copy: the alias may replace its own text while it runs.
        RunAlias(name, aliasText);
    } else {
        Print("Unknown variable/cmd: %s\n", name.Chars());
    }
    return true;
}

// Limits the total work, which the depth limit alone does not: ten aliases that each run the next
// one twice are only ten deep, yet the last would run 2^10 = 1,024 commands.
bool KvConsole::TakeCommand(const char* name) {
    if (mExpansionStopped) {
        return false;
    }
    if (++mCommandsRun > kMaxCommandsPerLine) {
        KvLog("KvConsole::Execute: more than ", kMaxCommandsPerLine,
              " commands from one line or file; stopped at ", ConsoleLineStart(name));
        Print("Too many commands; stopped at %s\n", name);
        StopExpansion();
        return false;
    }
    return true;
}

void KvConsole::RunAlias(const KvString& name, const KvString& text) {
    // Each level of alias adds a round of ExecuteText, ExecuteBounded and ExecuteOne with two line
    // buffers on the stack, so an alias that calls itself has to end here.
    if (mAliasDepth >= kMaxAliasDepth) {
        KvLog("KvConsole::Execute: alias ", name.Chars(), " nested deeper than ", kMaxAliasDepth,
              " aliases; refused");
        Print("Alias %s nested too deeply\n", name.Chars());
        StopExpansion();
        return;
    }
    ++mAliasDepth;
    ExecuteText(false, text.Chars());
    --mAliasDepth;
}

bool KvConsole::ExecuteFile(const char* fileName) {
    if (!fileName) {
        return false;
    }
    // Held for the whole file, so its lines run as nested levels and share one command count
    // instead of each starting from zero.
    const KvExpansionScope scope(*this);
    // Can only be true in a nested call, as an outermost scope has just cleared the flag.
    if (mExpansionStopped) {
        return false;
    }
    if (mFileDepth >= kMaxFileDepth) {
        KvLog("KvConsole::ExecuteFile: [", fileName, "] nested deeper than ", kMaxFileDepth,
              " command files; refused");
        StopExpansion();
        return false;
    }
    ++mFileDepth;
    const bool done = ExecuteFileLines(fileName);
    --mFileDepth;
    return done;
}

// Returns true once the file could be opened and read as a stream, even if lines were skipped,
// failed or stopped early.
bool KvConsole::ExecuteFileLines(const char* fileName) {
    // Opened without blocking and checked first: a fifo would wait for a writer forever and a
    // device like /dev/zero never ends a line.
    const int fd = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Print("Cannot open \"%s\"\n", fileName);
        return false;
    }
    struct stat info {};
    // Asks about the open descriptor rather than the path, so the file checked is the one that
    // will be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        KvLog("KvConsole::ExecuteFile: [", fileName, "] is not a regular file; refused");
        Print("Cannot open \"%s\"\n", fileName);
        return false;
    }
    // From here on the stream owns the descriptor and fclose closes both; only when fdopen fails
    // must it be closed by hand.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        Print("Cannot open \"%s\"\n", fileName);
        return false;
    }
    Print("Execing \"%s\"\n", fileName);
    char line[kFileLineBytes];
    int32_t lineNumber = 0;
    while (!mExpansionStopped) {
        int32_t length = 0;
        bool tooLong = false;
        // Tells an empty line from the end of the file: a blank line has read its newline and goes
        // on, while a pass that read nothing ends the loop. A last line without a newline still
        // runs.
        bool any = false;
        int c;
        while ((c = std::fgetc(file)) != EOF) {
            any = true;
            if (c == '\n') {
                break;
            }
            // A carriage return followed by a newline ends the line like a newline alone. Before
            // any other character it is kept as text, and that character is put back to be read
            // next.
            if (c == '\r') {
                const int next = std::fgetc(file);
                if (next == '\n') {
                    break;
                }
                if (next != EOF) {
                    std::ungetc(next, file);
                }
            }
            if (length < kFileLineBytes - 1) {
                line[length++] = static_cast<char>(c);
            } else {
                // Keeps reading to the end of the line without storing, so the rest of a long line
                // is not taken for the next one.
                tooLong = true;
            }
        }
        if (!any) {
            break;
        }
        ++lineNumber;
        line[length] = '\0';
        // A cut line could run something other than what was written: skip it, keep the rest.
        if (tooLong) {
            KvLog("KvConsole::ExecuteFile: [", fileName, "] line ", lineNumber, " is longer than ",
                  kFileLineBytes - 1, " characters; skipped");
            continue;
        }
        if (std::strlen(line) >= static_cast<size_t>(kLineBytes)) {
            KvLog("KvConsole::ExecuteFile: [", fileName, "] line ", lineNumber, " is longer than ",
                  kLineBytes - 1, " characters; skipped");
            continue;
        }
        ExecuteBounded(false, line);
    }
    if (std::ferror(file)) {
        KvLog("KvConsole::ExecuteFile: [", fileName, "] read failed after line ", lineNumber);
    }
    std::fclose(file);
    return true;
}

void KvConsole::Print(const char* format, ...) {
    if (!format) {
        return;
    }
    char text[kPrintBytes];
    va_list args;
    va_start(args, format);
    // The result is the full length the text needed, so a value of kPrintBytes or more means that
    // text holds only its beginning.
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) {
        KvLog("KvConsole::Print: could not format the text");
        return;
    }
    if (n >= kPrintBytes) {
        KvLog("KvConsole::Print: text of ", n, " characters cut to ", kPrintBytes - 1, ": ",
              ConsoleLineStart(text), "...");
    }
    if (!mKeepHistory) {
        return;
    }
    // One entry per printed line, each running to the end of the text, the newest first.
    if (text[0] != '\0' && text[0] != '\n') {
        AddHistory(text);
    }
    // "a\nb\n" adds two entries, "a\nb\n" and then "b\n"; the final newline has nothing after it
    // and adds none.
    for (const char* s = std::strchr(text, '\n'); s; s = std::strchr(s + 1, '\n')) {
        if (s[1] != '\0') {
            AddHistory(s + 1);
        }
    }
}

void KvConsole::AddHistory(const char* text) {
    if (mHistory.GetCount() < kMaxHistoryLines) {
        mHistory.Add(KvString(text));
        return;
    }
    // Once the history is full, mHistoryNext is the slot of the oldest entry; it is overwritten
    // and the index moves on, wrapping to 0 at kMaxHistoryLines.
    mHistory[mHistoryNext] = text;
    mHistoryNext = (mHistoryNext + 1) % kMaxHistoryLines;
}

// Index 0 is the newest line, and an index out of range gives null. The pointer reads the stored
// entry, so it should not be kept across a later Print, which may replace it.
const char* KvConsole::GetHistoryLine(int32_t index) const {
    const int32_t count = mHistory.GetCount();
    if (index < 0 || index >= count) {
        return nullptr;
    }
    const int32_t newestNext = count < kMaxHistoryLines ? count : mHistoryNext;
    // Counts back from the slot after the newest. Adding count before the second remainder handles
    // negative results: in a full ring with mHistoryNext at 2, index 0 gives slot 1 and index 2
    // gives -1, which becomes the last slot.
    const int32_t slot = ((newestNext - 1 - index) % count + count) % count;
    return mHistory[slot].Chars();
}

// Setting an existing alias replaces its text. Names are not checked against variables or commands
// here.
void KvConsole::SetAlias(const char* name, const char* text) {
    if (!name || !text) {
        return;
    }
    const KvString key = ConsoleLowerKey(name);
    auto found = mAliases.Find(key);
    if (found.IsNull()) {
        mAliases.Insert(key, KvString(text));
    } else {
        found->mValue = text;
    }
}

void KvConsole::ListVariables(const char* prefix) {
    for (auto it = mVariables.Begin(); !it.IsNull(); ++it) {
        const char* name = it->mValue->GetName();
        if (ConsoleStartsWithNoCase(name, prefix)) {
            // Running the bare name makes the variable's type handler print its value in the
            // format of that type. Each one counts as a command when the listing itself runs
            // inside a line.
            ExecuteText(false, name);
        }
    }
}

// Shared by commands and types; it prints the names as they were registered, not the lower-case
// keys.
void KvConsole::ListNames(const KvMap<KvString, const KvConsoleCommand*>& map, const char* prefix) {
    for (auto it = map.Begin(); !it.IsNull(); ++it) {
        const char* name = it->mValue->GetName();
        if (ConsoleStartsWithNoCase(name, prefix)) {
            Print("  %s\n", name);
        }
    }
}

void KvConsole::ListCommands(const char* prefix) {
    ListNames(mCommands, prefix);
}

void KvConsole::ListTypes(const char* prefix) {
    ListNames(mTypes, prefix);
}
