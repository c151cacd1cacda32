/*
 * Splits a command line at spaces and sets a flag for each of two known words it meets. The scan
 * moves a view along the caller's text, so the order of the words and repeats of them make no
 * difference. Only the space character separates words; a tab stays part of its word.
 */
#include "game/startup_words.h"

#include <cctype>
#include <string_view>

namespace {

bool StartupWordEquals(std::string_view word, std::string_view expected) {
    if (word.size() != expected.size()) {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i) {
        // Only the typed word is lowered, so expected has to be given in lower case. The cast
        // keeps tolower defined for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(word[i])) != expected[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

KvStartupWords ScanStartupWords(const char* commandLine) {
    KvStartupWords words;
    if (!commandLine) {
        return words;
    }
    std::string_view rest(commandLine);
    while (!rest.empty()) {
        size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        size_t end = rest.find(' ');
        std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
        if (StartupWordEquals(word, "memdump")) {
            words.mMemDump = true;
        } else if (StartupWordEquals(word, "-autoserve")) {
            words.mDedicatedServer = true;
        }
    }
    return words;
}
