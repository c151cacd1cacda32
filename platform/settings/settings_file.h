#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What other programs leave for the game to find, read from a small text file beside it: sections
// named by a key ("[Lobby]"), each holding "Name=Value" lines; blank lines and lines beginning
// with ';' or '#' say nothing. Names of sections and values are matched without regard to ASCII
// case; blanks around names and values do not count. The game never writes the file.
//
// A file with a line of any other form (or a character that is no text) holds no key at all: a
// half-read file could send the game to a program no one named. The caller logs the error.
class PlatSettingsFile {
public:
    // A longer value counts as missing, as if it were not there.
    static constexpr size_t kMaxValueBytes = 256;
    static constexpr size_t kMaxFileBytes = 64u * 1024u;

    enum class Outcome : uint8_t {
        kRead,
        // No file: no key, and nothing to report.
        kMissing,
        // Not read, or not of the form above: no key; GetError says why.
        kUnreadable,
        kMalformed,
    };

    // Reads the file at a game path; any earlier content is dropped first.
    Outcome Load(std::string_view gamePath);
    // The same from the file's text.
    Outcome Parse(std::string_view text);

    bool HasSection(std::string_view section) const;
    // False when the section or the value is missing, or the value is longer than kMaxValueBytes.
    bool GetValue(std::string_view section, std::string_view name, std::string& value) const;
    // For the caller's log line: "line 3 is neither a section, a value nor a comment"; empty
    // after a good read.
    const std::string& GetError() const { return mError; }

private:
    struct Section {
        std::string mName;
        std::vector<std::pair<std::string, std::string>> mValues;
    };
    // The section's index; the count when there is none.
    size_t FindSection(std::string_view name) const;
    Outcome Fail(Outcome outcome, std::string error);

    std::vector<Section> mSections;
    std::string mError;
};
