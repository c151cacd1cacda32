// The command-line helpers start-up runs on a Linux argument vector, and the password file.
// The input is split at zero bytes: the first piece is the password file's content, the rest the
// arguments after the program's name (at most 64). The arguments are joined into the one line,
// scanned for the start-up words, cut at a few lengths, parsed (unless they name a password
// file, which could be any file on the machine) and their password hidden; the password file is
// read through "-passwordfile" from the scratch folder. A cut never keeps more than it was
// allowed; hiding changes no argument's length and writes only '*'; a password read from the file
// is one line of at most 255 characters.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/startup_words.h"
#include "state/command_line.h"

namespace {

constexpr size_t kFzArgsMax = 64;

std::string FzArgsLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    std::vector<std::string> pieces;
    const std::string input(FzText(data, size));
    size_t start = 0;
    for (;;) {
        const size_t end = input.find('\0', start);
        pieces.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos || pieces.size() > kFzArgsMax) {
            break;
        }
        start = end + 1;
    }

    std::vector<std::string> args{"tessaryne"};
    args.insert(args.end(), pieces.begin() + 1, pieces.end());
    std::vector<std::vector<char>> owned;
    for (const std::string& arg : args) {
        owned.emplace_back(arg.begin(), arg.end());
        owned.back().push_back('\0');
    }
    std::vector<char*> argv;
    for (std::vector<char>& arg : owned) {
        argv.push_back(arg.data());
    }
    const int argc = static_cast<int>(argv.size());
    const std::string line = OruJoinCommandLine(argc, argv.data());

    const KvStartupWords words = ScanStartupWords(line.c_str());
    const std::string lower = FzArgsLower(line);
    FzCheck(!words.mDedicatedServer || lower.find("-autoserve") != std::string::npos,
            "a dedicated server is asked for by its word");
    FzCheck(!words.mMemDump || lower.find("memdump") != std::string::npos,
            "memory logging is asked for by its word");

    for (const size_t allowed :
         {size_t{0}, size_t{1}, line.size() / 2, line.size() ? line.size() - 1 : 0, size_t{259}}) {
        const size_t cut = OruCommandLineCutLength(line.c_str(), allowed);
        FzCheck(cut <= std::min(allowed, line.size()) || (line.size() <= allowed && cut == line.size()),
                "a cut keeps no more than it may");
    }

    if (lower.find("passwordfile") == std::string::npos) {
        OruCommandLine parsed;
        parsed.Parse(line.c_str());
    }

    OruHideCommandLinePassword(argc, argv.data());
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string now(argv[i]);
        FzCheck(now.size() == std::strlen(args[i].c_str()), "hiding keeps every argument's length");
        FzCheck(now == std::string(args[i].c_str()) || now.find_first_not_of('*') == std::string::npos,
                "hiding writes only stars");
    }

    const std::string path =
        FzWriteScratch("password.txt", reinterpret_cast<const uint8_t*>(pieces[0].data()), pieces[0].size());
    OruCommandLine fromFile;
    fromFile.Parse(("-passwordfile \"" + path + "\"").c_str());
    FzCheck(!fromFile.HasFailed(), "the password file's option parses");
    if (fromFile.HasPassword()) {
        const std::string password = fromFile.GetPassword().Chars() ? fromFile.GetPassword().Chars() : "";
        FzCheck(password.size() <= OruCommandLine::kMaxPasswordChars, "a password is at most 255 characters");
        FzCheck(password.find('\n') == std::string::npos, "a password is one line");
    }
    return 0;
}
