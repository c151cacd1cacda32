// The settings file other programs leave beside the game ("settings.ini"), read from its text and
// from a file: both ways give the same outcome; a file that fails holds no section and says why,
// one that reads says nothing; every value handed out fits its cap, is text and has no blanks at
// its ends; and names are found in any case. There is no writer: the game never writes the file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/settings/settings_file.h"

namespace {

std::string FzUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

std::string_view FzTrim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The names the input itself gives, as a reader would look for them.
void FzNamesOf(std::string_view text, std::vector<std::string>& sections, std::vector<std::string>& names) {
    while (!text.empty() && sections.size() + names.size() < 64) {
        const size_t end = text.find('\n');
        const std::string_view line = FzTrim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.emplace_back(FzTrim(line.substr(1, line.size() - 2)));
        } else if (const size_t equals = line.find('='); equals != std::string_view::npos) {
            names.emplace_back(FzTrim(line.substr(0, equals)));
        }
    }
}

void FzCheckValue(const std::string& value) {
    FzCheck(value.size() <= PlatSettingsFile::kMaxValueBytes, "a value handed out fits its cap");
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        FzCheck((byte >= 0x20 || byte == '\t') && byte != 0x7F, "a value handed out is text");
    }
    FzCheck(value.empty() || (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' &&
                              value.back() != '\t'),
            "a value handed out has no blanks at its ends");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    const std::string_view text = FzText(data, size);
    PlatSettingsFile parsed;
    const PlatSettingsFile::Outcome outcome = parsed.Parse(text);
    FzCheck(outcome != PlatSettingsFile::Outcome::kMissing, "text is never a missing file");

    PlatSettingsFile loaded;
    const std::string path = FzWriteScratch("settings.ini", data, size);
    FzCheck(loaded.Load(path) == outcome, "the file reads as its text does");
    FzCheck(loaded.GetError() == parsed.GetError(), "the file fails as its text does");

    std::vector<std::string> sections{"SOFTWARE\\Morvessa\\Lobby Link"};
    std::vector<std::string> names{"Directory", "Exe"};
    FzNamesOf(text, sections, names);
    if (outcome != PlatSettingsFile::Outcome::kRead) {
        FzCheck(!parsed.GetError().empty(), "a file that fails says why");
        for (const std::string& section : sections) {
            FzCheck(!parsed.HasSection(section), "a file that fails holds no section");
        }
        return 0;
    }
    FzCheck(parsed.GetError().empty(), "a file that reads says nothing");
    for (const std::string& section : sections) {
        const bool has = parsed.HasSection(section);
        FzCheck(has == parsed.HasSection(FzUpper(section)), "a section is found in any case");
        FzCheck(has == loaded.HasSection(section), "the file holds what its text holds");
        for (const std::string& name : names) {
            std::string value;
            const bool found = parsed.GetValue(section, name, value);
            FzCheck(!found || has, "a value lies in a section that is there");
            std::string other;
            FzCheck(found == parsed.GetValue(FzUpper(section), FzUpper(name), other) && other == value,
                    "a value is found in any case");
            if (found) {
                FzCheckValue(value);
            }
        }
    }
    return 0;
}
