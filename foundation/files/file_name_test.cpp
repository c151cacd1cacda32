/*
 * Checks how KvFileName splits, edits and copies path text, without opening a file. Two tests walk
 * tables in which each row is a separate case on a fresh object, and the third follows mixed-case
 * text through copying. Results are compared as text through TsText, so letter case and separators
 * must match exactly.
 */
#include "foundation/files/file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/foundation/text.h"

// The middle rows pin the odd splits. With no backslash the file name is the whole text, so
// c:x.xml keeps its drive in the file and base names. The last dot counts even inside a folder:
// old.bak\readme has base old and extension bak\readme, although its file name is readme.
TEST(KvFileName, PartsTable) {
    struct Case {
        const char* text;
        const char* lowered;
        const char* drive;
        const char* folder;
        const char* file;
        const char* base;
        const char* ext;
    } cases[] = {
        {"C:\\Game\\Data\\Missions\\M01.XML", "c:\\game\\data\\missions\\m01.xml",
         "c:", "\\game\\data\\missions\\", "m01.xml", "m01", "xml"},
        {"c:x.xml", "c:x.xml", "c:", "", "c:x.xml", "c:x", "xml"},
        {"old.bak\\readme", "old.bak\\readme", "", "old.bak\\", "readme", "old", "bak\\readme"},
        {"Brick.KVB", "brick.kvb", "", "", "brick.kvb", "brick", "kvb"},
        {"tex\\noext", "tex\\noext", "", "tex\\", "noext", "noext", ""},
        {"", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        KvFileName n(c.text);
        EXPECT_EQ(TsText(n), c.lowered) << c.text;
        EXPECT_EQ(TsText(n.GetDrive()), c.drive) << c.text;
        EXPECT_EQ(TsText(n.GetDirectory()), c.folder) << c.text;
        EXPECT_EQ(TsText(n.GetFileName()), c.file) << c.text;
        EXPECT_EQ(TsText(n.GetBaseName()), c.base) << c.text;
        EXPECT_EQ(TsText(n.GetExtension()), c.ext) << c.text;
    }
}

// A folder argument without a drive keeps the old drive and gains a closing backslash but no
// leading one: maps turns c:\x\a.map into c:maps\a.map. An argument with its own drive replaces
// both.
TEST(KvFileName, SettersTable) {
    enum Op { kDrive, kFolder, kFile, kExt, kPath };
    struct Case {
        const char* start;
        Op op;
        const char* arg;
        const char* result;
    } cases[] = {
        {"d:", kFolder, "d:", "d:"},
        {"c:\\x\\a.map", kFolder, "maps", "c:maps\\a.map"},
        {"c:\\x\\a.map", kFolder, "E:\\Maps\\", "e:\\maps\\a.map"},
        {"tex\\brick.bmp", kExt, "KVB", "tex\\brick.kvb"},
        {"tex\\brick.bmp", kFile, "", "tex\\brick.bmp"},
        {"tex\\brick.bmp", kFile, "Wall.TGA", "tex\\wall.tga"},
        {"tex\\brick.bmp", kDrive, "Q:", "q:tex\\brick.bmp"},
        {"tex\\brick.bmp", kPath, "Keep\\CAPS.txt", "Keep\\CAPS.txt"},
        {"tex\\brick.bmp", kPath, "", "tex\\brick.bmp"},
    };
    for (const Case& c : cases) {
        KvFileName n(c.start);
        KvString arg(c.arg);
        switch (c.op) {
        case kDrive:
            n.SetDrive(arg);
            break;
        case kFolder:
            n.SetDirectory(arg);
            break;
        case kFile:
            n.SetFileName(arg);
            break;
        case kExt:
            n.SetExtension(arg);
            break;
        case kPath:
            n.SetPath(arg);
            break;
        }
        EXPECT_EQ(TsText(n), c.result) << c.start << " / " << c.arg;
    }
}

TEST(KvFileName, CopiesKeepTheTextAsGiven) {
    KvFileName n;
    // SetPath is used because the text constructor lowers the case, which would hide a copy that
    // lowers it too.
    n.SetPath(KvString("Mixed\\Case.TXT"));
    KvFileName copy(n);
    EXPECT_EQ(TsText(copy), "Mixed\\Case.TXT");
    KvFileName assigned("x");
    assigned = n;
    EXPECT_EQ(TsText(assigned), "Mixed\\Case.TXT");
    KvFileName& alias = assigned; // self-assignment through a reference, as a caller would reach it
    assigned = alias;
    EXPECT_EQ(TsText(assigned), "Mixed\\Case.TXT");
}
