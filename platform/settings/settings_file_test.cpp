#include "platform/settings/settings_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/files/path.h"
#include "testsupport/platform/temp_dir.h"

namespace {

constexpr const char* kKey = "Lobby Link";

std::string ValueOr(const PlatSettingsFile& file, const char* section, const char* name) {
    std::string value;
    return file.GetValue(section, name, value) ? value : "<missing>";
}

// A file as another program's installer leaves it: a byte-order mark, CR LF line ends, comments,
// blanks around names and values, a later value replacing an earlier one, and names in any case.
TEST(PlatSettingsFile, ValuesAreFoundByTheirSectionAndNameInAnyCase) {
    PlatSettingsFile file;
    ASSERT_EQ(file.Parse("\xEF\xBB\xBF; written by the installer\r\n"
                         "\r\n"
                         "[ Lobby Link ]\r\n"
                         "  Directory = /opt/lobby link/ \r\n"
                         "Exe=old.exe\r\n"
                         "# a second one wins\r\n"
                         "EXE=LobbyLink.exe\r\n"
                         "Empty=\r\n"
                         "[Other]\n"
                         "Exe=a=b"),
              PlatSettingsFile::Outcome::kRead);
    EXPECT_EQ(file.GetError(), "");
    EXPECT_TRUE(file.HasSection("lobby link"));
    EXPECT_EQ(ValueOr(file, kKey, "directory"), "/opt/lobby link/");
    EXPECT_EQ(ValueOr(file, "LOBBY LINK", "Exe"), "LobbyLink.exe");
    EXPECT_EQ(ValueOr(file, kKey, "Empty"), "");
    EXPECT_EQ(ValueOr(file, kKey, "Missing"), "<missing>");
    EXPECT_EQ(ValueOr(file, "Other", "Exe"), "a=b") << "only the first '=' divides";
    EXPECT_FALSE(file.HasSection("Nowhere"));
    EXPECT_EQ(ValueOr(file, "Nowhere", "Exe"), "<missing>");
}

// A value holds at most 256 bytes; a longer one counts as missing, and the others stay.
TEST(PlatSettingsFile, AValueOverItsRoomCountsAsMissing) {
    const std::string fits(PlatSettingsFile::kMaxValueBytes, 'd');
    PlatSettingsFile file;
    ASSERT_EQ(file.Parse("[Lobby Link]\nDirectory=" + fits + "\nExe=" + fits + "x\n"),
              PlatSettingsFile::Outcome::kRead);
    EXPECT_EQ(ValueOr(file, kKey, "Directory"), fits);
    EXPECT_EQ(ValueOr(file, kKey, "Exe"), "<missing>");
}

// One line of any other form and the file holds nothing, not even what came before that line;
// the error names the line.
TEST(PlatSettingsFile, AMalformedFileHoldsNoKeyAndSaysWhichLine) {
    const struct {
        const char* mLine;
        const char* mError;
    } cases[] = {
        {"Directory /opt", "line 3 is neither a section, a value nor a comment"},
        {"[Lobby Link", "line 3 is no \"[name]\" of a section"},
        {"[  ]", "line 3 is no \"[name]\" of a section"},
        {" = /opt", "line 3 gives a value without a name"},
        {"Exe=a\x01.exe", "line 3 holds a character that is not text"},
        {"Exe=a\x7F.exe", "line 3 holds a character that is not text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mLine);
        PlatSettingsFile file;
        EXPECT_EQ(file.Parse(std::string("[Lobby Link]\nExe=fine.exe\n") + c.mLine + "\n"),
                  PlatSettingsFile::Outcome::kMalformed);
        EXPECT_EQ(file.GetError(), c.mError);
        EXPECT_FALSE(file.HasSection(kKey));
        EXPECT_EQ(ValueOr(file, kKey, "Exe"), "<missing>");
    }
    PlatSettingsFile file;
    EXPECT_EQ(file.Parse("Exe=x\n[Lobby Link]\n"), PlatSettingsFile::Outcome::kMalformed);
    EXPECT_EQ(file.GetError(), "line 1 gives a value before any section");
    EXPECT_EQ(file.Parse(std::string("[Lobby Link]\nExe=a\0b\n", 21)), PlatSettingsFile::Outcome::kMalformed);
    EXPECT_EQ(file.GetError(), "line 2 holds a character that is not text");
}

// The file is looked up as every game file is, in any case; no file is no key and no error, and
// what cannot be read is told apart from it.
TEST(PlatSettingsFile, TheFileIsReadFromItsGamePathAndWhatCannotBeReadHoldsNothing) {
    TsTempDir dir;
    dir.Write("Settings.INI", "[Lobby Link]\nExe=LobbyLink.exe\n");
    ASSERT_EQ(mkdir(dir.File("folder.ini").c_str(), 0700), 0);
    dir.Write("large.ini", "[Lobby Link]\n" + std::string(PlatSettingsFile::kMaxFileBytes, ';'));
    const std::string folder = PlatGamePath(dir.Path());
    const struct {
        const char* mName;
        PlatSettingsFile::Outcome mOutcome;
        const char* mExe;
        const char* mError;
    } cases[] = {
        {"settings.ini", PlatSettingsFile::Outcome::kRead, "LobbyLink.exe", ""},
        {"missing.ini", PlatSettingsFile::Outcome::kMissing, "<missing>", ""},
        {"folder.ini", PlatSettingsFile::Outcome::kUnreadable, "<missing>",
         "is not a regular file (a folder, fifo or device); not read"},
        {"large.ini", PlatSettingsFile::Outcome::kUnreadable, "<missing>", "is larger than 65536 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        PlatSettingsFile file;
        // What an earlier read held goes with the next one.
        ASSERT_EQ(file.Parse("[Lobby Link]\nExe=stale.exe\n"), PlatSettingsFile::Outcome::kRead);
        EXPECT_EQ(file.Load(folder + "\\" + c.mName), c.mOutcome);
        EXPECT_EQ(ValueOr(file, kKey, "Exe"), c.mExe);
        EXPECT_EQ(file.GetError(), c.mError);
    }
}

} // namespace
