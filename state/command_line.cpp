/*
 * Reads the game's start options from one line of text into file names, mode flags, voxel test
 * settings and a password. Parse splits the line through Reader, and ParseWords tests each word
 * against the known names and pulls in the arguments an option needs; a missing argument throws,
 * which Parse turns into mFailed. A password can also come from a file or the environment. The
 * free functions serve the caller around the parse: one joins argv into such a line, one finds
 * where to shorten it, and one blanks the password in argv.
 */
#include "state/command_line.h"

#include <sys/stat.h>

#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_exception.h"
#include "foundation/text/parser.h"
#include "foundation/text/stream_tokenizer.h"
#include "framework/managers/state_flags.h"
#include "platform/files/read_file.h"

namespace {

// Option names compare with only the letters A to Z folded, whatever the locale.
bool CmdLineNameIs(const char* word, const char* name) {
    for (;; ++word, ++name) {
        char a = *word;
        char b = *name;
        // Just the typed word is folded, so name must be given in lower case. The terminators must
        // meet as well, which keeps "-server" from matching "-serverscript".
        if (a >= 'A' && a <= 'Z') {
            a = static_cast<char>(a - 'A' + 'a');
        }
        if (a != b) {
            return false;
        }
        if (a == '\0') {
            return true;
        }
    }
}

bool CmdLineIsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool CmdLineIsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The longest decimal prefix (sign, digits, fraction, exponent) as a double; 0 without one.
// Hexadecimal, "inf" and "nan" are not numbers here.
float CmdLineReal(const char* text) {
    while (CmdLineIsSpace(*text)) {
        ++text;
    }
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* mantissa = p;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "-" and "."
    // give 0.
    size_t digits = 0;
    while (CmdLineIsDigit(*p)) {
        ++p;
        ++digits;
    }
    if (*p == '.') {
        ++p;
        while (CmdLineIsDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0f;
    }
    if (*p == 'e' || *p == 'E') {
        // The exponent joins the prefix once it has a digit: "1e2" is 100, but "1e+" reads as 1.
        const char* q = p + 1;
        if (*q == '+' || *q == '-') {
            ++q;
        }
        if (CmdLineIsDigit(*q)) {
            while (CmdLineIsDigit(*q)) {
                ++q;
            }
            p = q;
        }
    }
    // The prefix is known to be plain decimal, so the C locale's strtod reads it exactly,
    // overflow and underflow included, whatever locale the process runs in.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    // The prefix leaves out the sign, so one upper bound below serves both signs.
    const std::string prefix(mantissa, p);
    double value = strtod_l(prefix.c_str(), nullptr, cLocale);
    if (value > std::numeric_limits<float>::max()) {
        // Narrowing a double beyond the float range is undefined; give what IEEE rounding gives.
        value = std::numeric_limits<double>::infinity();
    }
    return static_cast<float>(negative ? -value : value);
}

// Sign and decimal digits after leading white space; 0 without digits, clamped to 32 bits.
int32_t CmdLineInteger(const char* text) {
    while (CmdLineIsSpace(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    int64_t value = 0;
    for (; CmdLineIsDigit(*text); ++text) {
        value = value * 10 + (*text - '0');
        // Holding value at 2147483648, one past the largest int32_t, keeps a long run of digits
        // from overflowing it and still lets a minus sign reach -2147483648 exactly. A positive
        // number is brought down to 2147483647 further on.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
            value = int64_t{std::numeric_limits<int32_t>::max()} + 1;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max()) {
        value = std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

void CmdLineStoreName(KvFileName& name, const char* word) {
    name.SetPath(KvString(word));
}

} // namespace

// The words of one command line; running out while an option still needs one is the fault
// that ends the parse.
class OruCommandLine::Reader {
public:
    explicit Reader(const char* text) : mLine(text), mTokens(&mLine) {}

    bool Next() { return mTokens.NextToken(); }
    const char* Word() const { return mTokens.Token(); }
    // Throwing here spares ParseWords a test for the end of the line at each argument.
    const char* Argument() {
        if (!mTokens.NextToken()) {
            throw KvParser::ReadException();
        }
        return mTokens.Token();
    }

private:
    // mTokens is built on the address of mLine, so mLine must stay declared before it.
    std::istringstream mLine;
    KvStreamTokenizer mTokens;
};

void OruCommandLine::Parse(const char* text) {
    if (!text) {
        return;
    }
    // One line: carriage returns and line feeds separate words like blanks do.
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    Reader words(line.c_str());
    // Members are set while the words are read, so what the earlier options stored stays after a
    // fault.
    try {
        ParseWords(words);
    } catch (const KvParser::ReadException&) {
        mFailed = true;
        KvLog("OruStateMgr: Could not parse command-line; boy are we in trouble!");
    } catch (const KvFileException&) {
        mFailed = true;
        KvLog("OruStateMgr: Error reading a file");
    }
}

void OruCommandLine::ParseWords(Reader& words) {
    while (words.Next()) {
        // Every name is compared with the word in hand, which after an option with arguments is
        // its last argument: "-mission -server" names a mission and asks for a server.
        if (CmdLineNameIs(words.Word(), "-mission")) {
            CmdLineStoreName(mMissionFileName, words.Argument());
            mModeFlags |= kStateFlag_Mission;
        }
        if (CmdLineNameIs(words.Word(), "-toe")) {
            CmdLineStoreName(mTOEFileName, words.Argument());
            mModeFlags |= kStateFlag_TOE;
        }
        if (CmdLineNameIs(words.Word(), "-autoserve")) {
            mModeFlags |= kStateFlag_AutoServe;
        }
        if (CmdLineNameIs(words.Word(), "-server")) {
            mModeFlags |= kStateFlag_Server;
        }
        // An argument is seen just by the tests further down: in "-client -mission" the word
        // -mission is an address and starts no mission, since that test is already past.
        if (CmdLineNameIs(words.Word(), "-client")) {
            mModeFlags |= kStateFlag_Client;
            mClientAddress = words.Argument();
        }
        if (CmdLineNameIs(words.Word(), "-password")) {
            SetPassword(words.Argument());
        }
        if (CmdLineNameIs(words.Word(), "-passwordfile")) {
            ReadPasswordFile(words.Argument());
        }
        if (CmdLineNameIs(words.Word(), "-buildbinary")) {
            mModeFlags |= kStateFlag_BuildBinary;
        }
        if (CmdLineNameIs(words.Word(), "voxeltest")) {
            // Seven values follow in this order. The local is stored after the last one is read,
            // so a list cut short leaves mVoxelTest as it was. A word that is no number counts as
            // 0.
            OruVoxelTestParams test;
            test.mIndoorStart = CmdLineReal(words.Argument());
            test.mIndoorStep = CmdLineReal(words.Argument());
            test.mOutdoorStart = CmdLineReal(words.Argument());
            test.mOutdoorStep = CmdLineReal(words.Argument());
            test.mIncrements = CmdLineInteger(words.Argument());
            test.mLineChecks = CmdLineInteger(words.Argument());
            test.mWriteCache = CmdLineInteger(words.Argument()) != 0;
            mVoxelTest = test;
            mModeFlags |= kStateFlag_VoxelTest;
        }
        if (CmdLineNameIs(words.Word(), "replay")) {
            CmdLineStoreName(mReplayFileName, words.Argument());
            mModeFlags |= kStateFlag_Replay;
        }
        if (CmdLineNameIs(words.Word(), "+stencil")) {
            mModeFlags |= kStateFlag_Stencil;
        }
        if (CmdLineNameIs(words.Word(), "-modset")) {
            CmdLineStoreName(mModsSettingFileName, words.Argument());
            mModeFlags |= kStateFlag_ModSet;
            KvLog("Mods setting file specified: ", mModsSettingFileName);
        }
        if (CmdLineNameIs(words.Word(), "-serverscript")) {
            CmdLineStoreName(mServerScriptFileName, words.Argument());
            mModeFlags |= kStateFlag_ServerScript;
            KvLog("Server script file specified: ", mServerScriptFileName);
        }
    }
}

// The option, the file and the environment all end here, so the last one read wins. mHasPassword
// tells an empty password from none at all.
void OruCommandLine::SetPassword(const char* text) {
    mPassword = text;
    mHasPassword = true;
}

bool OruCommandLine::TakePasswordFromEnvironment() {
    const char* value = std::getenv(kPasswordVariable);
    if (!value) {
        return false;
    }
    // The value is handed over before unsetenv, because getenv's pointer leads into the
    // environment. With the variable gone, programs started later don't inherit it.
    SetPassword(value);
    unsetenv(kPasswordVariable);
    return true;
}

void OruCommandLine::NotePasswordFileFault(const char* path, const char* what) {
    // The first fault is kept and later ones are dropped.
    if (mPasswordFileFault.empty()) {
        mPasswordFileFault = std::string(path) + " " + what;
    }
}

void OruCommandLine::ReadPasswordFile(const char* path) {
    // The path may be logged; the file's content never is.
    std::string text;
    const PlatReadOpen outcome = PlatReadHostFileText(path, kPlatMaxTextFileBytes, text);
    if (outcome != PlatReadOpen::kOpened) {
        if (outcome != PlatReadOpen::kMissing) {
            KvLog("OruStateMgr: The password file ", path, " ", PlatReadOpenText(outcome));
        }
        KvLog("OruStateMgr: Could not open the password file ", path);
        NotePasswordFileFault(path, "could not be opened");
        return;
    }
    std::istringstream in(std::move(text));
    std::string line;
    char c = 0;
    while (in.get(c) && c != '\n') {
        // One character beyond the limit is let in. A line of exactly kMaxPasswordChars that ends
        // in a carriage return then fits once that is taken off, and a longer line is recognised
        // without reading it to its end.
        if (line.size() > kMaxPasswordChars) {
            break;
        }
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.size() > kMaxPasswordChars) {
        KvLog("OruStateMgr: The first line of the password file is longer than ", kMaxPasswordChars,
              " characters; the file is ignored: ", path);
        NotePasswordFileFault(path, "has a first line that is too long");
        return;
    }
    // An empty line is noted as a fault, yet the empty password is still set below.
    if (line.empty()) {
        NotePasswordFileFault(path, "has an empty first line");
    }
    struct stat info {};
    // Read permission for the group or for others draws a log line; the password is used all the
    // same.
    if (stat(path, &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        KvLog("OruStateMgr: The password file can be read by other users: ", path);
    }
    SetPassword(line.c_str());
}

std::string OruJoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i] ? argv[i] : "";
        if (i > 1) {
            line.push_back(' ');
        }
        // An empty argument needs quotes too, or it would vanish from the line and the option
        // before it would take the next word.
        const bool quote = arg[0] == '\0' || std::strpbrk(arg, " \t\r\n") != nullptr;
        if (!quote) {
            line += arg;
            continue;
        }
        line.push_back('"');
        // Inner quotes are dropped, because the first would end the quoted word early: say "hi"
        // now is written as "say hi now".
        for (const char* p = arg; *p; ++p) {
            if (*p != '"') {
                line.push_back(*p);
            }
        }
        line.push_back('"');
    }
    return line;
}

// Gives a length up to maxChars that splits no word. For "-server -client host" and 10 it is 7,
// the end of -server; 0 means that not even the first word fits.
size_t OruCommandLineCutLength(const char* text, size_t maxChars) {
    if (!text) {
        return 0;
    }
    const size_t length = std::strlen(text);
    if (length <= maxChars) {
        return length;
    }
    // Walks the words as the parser sees them and keeps the last end of a word that fits.
    size_t cut = 0;
    bool inQuote = false;
    // The text is longer than maxChars here, so text[maxChars] exists. A blank at that place means
    // the word before it fits exactly.
    for (size_t i = 0; i <= maxChars; ++i) {
        const char c = text[i];
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (inQuote) {
            // Blanks inside quotes end no word; a quoted word counts when its closing quote fits
            // as well.
            if (c == '"') {
                inQuote = false;
                if (i + 1 <= maxChars) {
                    cut = i + 1;
                }
            }
            continue;
        }
        if (blank) {
            cut = i;
        } else if (c == '"' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) {
            inQuote = true;
        }
    }
    return cut;
}

void OruHideCommandLinePassword(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] && argv[i + 1] && CmdLineNameIs(argv[i], "-password")) {
            // Overwrites the caller's own argument memory, which process listings can show, so the
            // line must be joined before this runs. The length stays the same, and the terminator
            // is left in place.
            std::memset(argv[i + 1], '*', std::strlen(argv[i + 1]));
            ++i;
        }
    }
}
