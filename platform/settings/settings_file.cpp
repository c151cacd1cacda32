/*
 * Turns the text of a settings file into sections of name and value pairs, held in memory for
 * lookups. Load reads the file and hands its text to Parse, which walks it line by line and adds
 * values to the section opened last. Every refusal other than a missing file goes through Fail,
 * which drops what was gathered, so lookups then find nothing. HasSection and GetValue search what
 * the latest Load or Parse left.
 */
#include "platform/settings/settings_file.h"

#include "platform/files/read_file.h"

namespace {

// The result is a view into `text`, not a copy. For "  Exe " the first kept index is 2 and the
// last is 4, so 4 - 2 + 1 = 3 characters stay.
std::string_view SettingsTrim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool SettingsSameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded, whatever the locale, so bytes outside ASCII must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// A tab is text; every other control character is not, nor is a NUL, which would end the value
// early for whoever is handed it.
bool SettingsIsText(std::string_view line) {
    for (const char c : line) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall below 0x20;
        // as unsigned it passes.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace

PlatSettingsFile::Outcome PlatSettingsFile::Load(std::string_view gamePath) {
    // Cleared here too, because a missing file returns without reaching Parse or Fail.
    mSections.clear();
    mError.clear();
    std::string text;
    const PlatReadOpen opened = PlatReadFileText(gamePath, kMaxFileBytes, text);
    if (opened == PlatReadOpen::kMissing) {
        return Outcome::kMissing;
    }
    if (opened == PlatReadOpen::kTooLarge) {
        return Fail(Outcome::kUnreadable, "is larger than " + std::to_string(kMaxFileBytes) + " bytes");
    }
    if (opened != PlatReadOpen::kOpened) {
        return Fail(Outcome::kUnreadable, PlatReadOpenText(opened));
    }
    return Parse(text);
}

PlatSettingsFile::Outcome PlatSettingsFile::Parse(std::string_view text) {
    mSections.clear();
    mError.clear();
    if (text.size() > kMaxFileBytes) {
        return Fail(Outcome::kUnreadable, "is larger than " + std::to_string(kMaxFileBytes) + " bytes");
    }
    // Editors on other systems start a file with a byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    // Points into mSections, whose elements may move when one is added; that happens only where
    // this pointer is set anew.
    Section* current = nullptr;
    size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Taken off before the text check, which would refuse a carriage return as a control
        // character.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::string where = "line " + std::to_string(lineNumber);
        // Comment lines have not been skipped yet, so a control character in one fails the file as
        // well.
        if (!SettingsIsText(line)) {
            return Fail(Outcome::kMalformed, where + " holds a character that is not text");
        }
        line = SettingsTrim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            const std::string_view name =
                line.back() == ']' && line.size() >= 2 ? SettingsTrim(line.substr(1, line.size() - 2)) : "";
            if (name.empty()) {
                return Fail(Outcome::kMalformed, where + " is no \"[name]\" of a section");
            }
            // A section named again is reopened: its values join the earlier ones, under the first
            // spelling.
            const size_t known = FindSection(name);
            current = known < mSections.size() ? &mSections[known]
                                               : &mSections.emplace_back(Section{std::string(name), {}});
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return Fail(Outcome::kMalformed, where + " is neither a section, a value nor a comment");
        }
        const std::string_view name = SettingsTrim(line.substr(0, equals));
        if (name.empty()) {
            return Fail(Outcome::kMalformed, where + " gives a value without a name");
        }
        if (!current) {
            return Fail(Outcome::kMalformed, where + " gives a value before any section");
        }
        const std::string_view value = SettingsTrim(line.substr(equals + 1));
        bool replaced = false;
        // Names stay unique within a section: a repeat overwrites the value and keeps the first
        // spelling, so Exe=old.exe and then EXE=new.exe leave one entry, Exe with new.exe.
        for (auto& [known, held] : current->mValues) {
            if (SettingsSameName(known, name)) {
                held = value;
                replaced = true;
            }
        }
        if (!replaced) {
            current->mValues.emplace_back(std::string(name), std::string(value));
        }
    }
    return Outcome::kRead;
}

bool PlatSettingsFile::HasSection(std::string_view section) const {
    return FindSection(section) < mSections.size();
}

bool PlatSettingsFile::GetValue(std::string_view section, std::string_view name, std::string& value) const {
    const size_t found = FindSection(section);
    if (found >= mSections.size()) {
        return false;
    }
    for (const auto& [known, held] : mSections[found].mValues) {
        if (SettingsSameName(known, name)) {
            // Length is judged here rather than in Parse, so one long value does not fail the
            // file. `value` is left as it was.
            if (held.size() > kMaxValueBytes) {
                return false;
            }
            value = held;
            return true;
        }
    }
    return false;
}

size_t PlatSettingsFile::FindSection(std::string_view name) const {
    for (size_t i = 0; i < mSections.size(); ++i) {
        if (SettingsSameName(mSections[i].mName, name)) {
            return i;
        }
    }
    return mSections.size();
}

// The text stays in mError until the next Load or Parse clears it.
PlatSettingsFile::Outcome PlatSettingsFile::Fail(Outcome outcome, std::string error) {
    mSections.clear();
    mError = std::move(error);
    return outcome;
}
