/*
 * Covers the string manager from file bytes to finished text: loading, reloading, damaged input,
 * text files, placeholders and the global instance. Most binary tests share one sample file built
 * field by field, which also serves as the reference for WriteBinary. Files are written to a
 * temporary directory and loaded through the public methods. The log is captured where a failure
 * must leave a message, and the counts are then checked to show that the held texts did not
 * change.
 */
#include "foundation/text/str_mgr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/string_table.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/platform/temp_dir.h"

namespace {

void StrWriteFile(const TsTempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    dir.Write(name, std::string(bytes.begin(), bytes.end()));
}

// Packs an id the way the manager unpacks it: StrId(1, 2) is 0x00100002.
constexpr uint32_t StrId(uint32_t table, uint32_t entry) {
    return (table << 20) + entry;
}

// Two tables and three keys, one of them twice, written as the game's tools write the file.
std::vector<uint8_t> StrSampleFile() {
    // The layout is a table count, then per table its entry count, the entries as text and 16-bit
    // value, an extra-string count and the extras, and last the key count with its pairs. The
    // counts are written by hand, so adding an entry here means changing its count as well.
    KvBinaryWriter w;
    w.WriteI32(2);
    w.WriteI32(2);
    WriteKvWString(w, KvWString("Start"));
    w.WriteU16(7);
    WriteKvWString(w, KvWString("Quit %0 now? %1%%"));
    w.WriteU16(8);
    w.WriteI32(1);
    WriteKvWString(w, KvWString("extra"));
    w.WriteI32(3);
    for (const char* text : {"a", "b", "c"}) {
        WriteKvWString(w, KvWString(text));
        w.WriteU16(0);
    }
    w.WriteI32(0);
    w.WriteI32(3);
    // The list alternates key and text, so six strings make the three pairs announced above.
    for (const char* pair : {"MENU_START", "Start game", "MENU_QUIT", "Quit", "MENU_START", "ignored"}) {
        WriteKvWString(w, KvWString(pair));
    }
    return w.Take();
}

} // namespace

TEST(KvStrMgr, LoadsTheBinaryFileAndAnswersByIdAndKey) {
    TsTempDir dir;
    StrWriteFile(dir, "strings.res", StrSampleFile());
    KvStrMgr mgr;
    EXPECT_EQ(mgr.Initialize(), 0);
    // The name differs in case from the file written, and the load is expected to find it all the
    // same.
    ASSERT_TRUE(mgr.LoadBinary(dir.File("Strings.RES").c_str()));
    ASSERT_EQ(mgr.GetTableCount(), 2);

    KvWString out;
    EXPECT_EQ(TsUnits(mgr.GetString(out, StrId(0, 0))), u"Start");
    EXPECT_EQ(TsUnits(mgr.GetString(out, StrId(1, 2))), u"c");
    EXPECT_EQ(mgr.GetTable(0)->GetEntry(1)->mValue, 8);
    EXPECT_EQ(mgr.GetTable(0)->GetExtraStrings().GetCount(), 1);
    EXPECT_TRUE(mgr.HasString(StrId(1, 2)));
    EXPECT_FALSE(mgr.HasString(StrId(1, 3)));
    EXPECT_FALSE(mgr.HasString(StrId(2, 0)));
    // Here table 1 exists but has no entry 3, so the table itself supplies the placeholder, with
    // "String" in it. In the next check table 9 does not exist, and the manager prints the number.
    EXPECT_EQ(TsUnits(mgr.GetString(out, StrId(1, 3))), u"NULL table=String, idx=3");
    EXPECT_EQ(TsUnits(mgr.GetString(out, StrId(9, 1))), u"NULL table=9, idx=1");

    EXPECT_EQ(TsUnits(mgr.FindKey(out, "MENU_START")), u"Start game") << "the first occurrence wins";
    EXPECT_TRUE(mgr.HasKey("MENU_QUIT"));
    EXPECT_EQ(TsUnits(mgr.FindKey(out, "NOPE")), u"!find key [NOPE]");
    mgr.ClearKeys();
    EXPECT_FALSE(mgr.HasKey("MENU_QUIT"));
    EXPECT_EQ(mgr.GetTableCount(), 2) << "tables stay";
}

// The tools' writer lays the file out byte for byte as the hand-built one, repeated key included.
TEST(KvStrMgr, TheWriterLaysOutTheFileAsItIsRead) {
    // These are the same contents as the sample file, given as data. The counts are left out
    // because the writer derives them from the container sizes.
    const std::vector<KvStrMgr::TableSource> tables = {
        {{{KvWString("Start"), 7}, {KvWString("Quit %0 now? %1%%"), 8}}, {KvWString("extra")}},
        {{{KvWString("a"), 0}, {KvWString("b"), 0}, {KvWString("c"), 0}}, {}},
    };
    const std::vector<std::pair<KvWString, KvWString>> keys = {
        {KvWString("MENU_START"), KvWString("Start game")},
        {KvWString("MENU_QUIT"), KvWString("Quit")},
        {KvWString("MENU_START"), KvWString("ignored")}};
    KvBinaryWriter w;
    KvStrMgr::WriteBinary(w, tables, keys);
    EXPECT_EQ(w.Take(), StrSampleFile());
}

TEST(KvStrMgr, ReadsTheHandWrittenByteLayout) {
    // One table of one entry (text "Hi", value 0x0102), no extra strings; one key "K" -> "V".
    TsBytes bytes =
        TsBytes().I32(1).I32(1).I32(2).Str("Hi").U16(0x0102).I32(0).I32(1).I32(1).Str("K").I32(1).Str("V");
    TsTempDir dir;
    StrWriteFile(dir, "s.res", bytes);
    KvStrMgr mgr;
    ASSERT_TRUE(mgr.LoadBinary(dir.File("s.res").c_str()));
    KvWString out;
    // Id 0 is entry 0 of table 0. The bytes were spelled out without the writer, so a mistake
    // shared by reader and writer would still show here.
    EXPECT_EQ(TsUnits(mgr.GetString(out, 0)), u"Hi");
    EXPECT_EQ(mgr.GetTable(0)->GetEntry(0)->mValue, 0x0102);
    EXPECT_EQ(TsUnits(mgr.FindKey(out, "K")), u"V");
}

TEST(KvStrMgr, DamagedBinaryFilesFailWithALogLineAndChangeNothing) {
    TsTempDir dir;
    const std::vector<uint8_t> good = StrSampleFile();
    KvStrMgr mgr;
    StrWriteFile(dir, "good.res", good);
    ASSERT_TRUE(mgr.LoadBinary(dir.File("good.res").c_str()));
    // Every cut of the file is refused, never read past its end.
    for (size_t cut = 1; cut < good.size(); ++cut) {
        StrWriteFile(dir, "cut.res",
                     std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
        // A fresh capture per pass keeps a message from an earlier cut from satisfying this check.
        TsLogCapture log;
        EXPECT_FALSE(mgr.LoadBinary(dir.File("cut.res").c_str())) << cut;
        EXPECT_TRUE(log.Contains("KvBinaryReader: damaged ")) << cut;
        EXPECT_EQ(mgr.GetTableCount(), 1 + 1) << cut;
        // The sample has three pairs but two distinct keys, so 2 is the untouched count.
        EXPECT_EQ(mgr.GetKeyCount(), 2) << cut;
    }
    // In order: a negative table count, a table count far over the limit, an entry count the file
    // cannot hold, a negative extra-string count, a key count over kMaxKeys, and a negative text
    // length. They reach the different places where a count is read.
    const TsBytes hostile[] = {
        TsBytes().I32(-1),
        TsBytes().I32(0x7FFFFFFF).I32(0),
        TsBytes().I32(1).I32(0x40000000).I32(0),
        TsBytes().I32(1).I32(0).I32(-5).I32(0),
        TsBytes().I32(0).I32(0x10000000),
        TsBytes().I32(1).I32(1).I32(-2).U16(0).I32(0).I32(0),
    };
    for (const TsBytes& bytes : hostile) {
        StrWriteFile(dir, "bad.res", bytes);
        TsLogCapture log;
        EXPECT_FALSE(mgr.LoadBinary(dir.File("bad.res").c_str())) << TsHex(bytes);
        EXPECT_TRUE(log.Contains("KvBinaryReader: damaged ")) << TsHex(bytes);
    }
    EXPECT_EQ(mgr.GetTableCount(), 2);
}

// Another source's file takes the place of the tables and keys held, where loading adds to them;
// one that does not read, or is missing, leaves the texts as they were.
TEST(KvStrMgr, AReloadReplacesTheTablesAndKeysOnlyWithAFileThatReads) {
    TsTempDir dir;
    StrWriteFile(dir, "first.res", StrSampleFile());
    KvBinaryWriter w;
    // One table with one entry and no extras, plus one key that the first file also has. The
    // shared key shows replacement, and the first file's other key shows removal.
    KvStrMgr::WriteBinary(w, {{{{KvWString("Begin"), 0}}, {}}},
                          {{KvWString("MENU_QUIT"), KvWString("Leave")}});
    StrWriteFile(dir, "second.res", w.Take());
    const std::vector<uint8_t> whole = StrSampleFile();
    // Nine bytes cover the table count, the first entry count and one byte of the first text's
    // length, so the reading breaks off inside the first table.
    StrWriteFile(dir, "cut.res", std::vector<uint8_t>(whole.begin(), whole.begin() + 9));
    KvStrMgr mgr;
    ASSERT_TRUE(mgr.LoadBinary(dir.File("first.res").c_str()));
    for (const char* file : {"cut.res", "missing.res"}) {
        TsLogCapture log;
        EXPECT_FALSE(mgr.ReloadBinary(dir.File(file).c_str())) << file;
        EXPECT_FALSE(log.Text().empty()) << file;
        EXPECT_EQ(mgr.GetTableCount(), 2) << file;
        EXPECT_EQ(mgr.GetKeyCount(), 2) << file;
    }
    ASSERT_TRUE(mgr.ReloadBinary(dir.File("second.res").c_str()));
    EXPECT_EQ(mgr.GetTableCount(), 1);
    KvWString out;
    EXPECT_EQ(TsUnits(mgr.GetString(out, StrId(0, 0))), u"Begin");
    EXPECT_EQ(TsUnits(mgr.FindKey(out, "MENU_QUIT")), u"Leave");
    EXPECT_FALSE(mgr.HasKey("MENU_START")) << "the old file's keys went with it";
}

TEST(KvStrMgr, MissingFilesAreLoggedAndSkipped) {
    TsLogCapture log;
    KvStrMgr mgr;
    EXPECT_FALSE(mgr.LoadBinary("no\\such\\strings.res"));
    EXPECT_FALSE(mgr.LoadText("no\\such\\strings.txt"));
    // The comparison is exact: a missing file gives one line, with no second message about the
    // reason, and backslashes in the name are shown as forward slashes.
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"ERROR: cannot open no/such/strings.res for read.\n",
                                        "ERROR: cannot open no/such/strings.txt for read.\n"}));
}

TEST(KvStrMgr, LoadsTextFilesWithQuotesCommentsAndDoubleByteKeys) {
    TsTempDir dir;
    // 0x93 0xFA 0x96 0x7B is a double-byte key; its packed units must match FindKey's.
    const std::string dbKey = "\x93\xFA\x96\x7B";
    // The lines cover a carriage return before the newline, comments with and without a space, a
    // blank line, a key with no text, a # that separates words, words after the second that are
    // ignored, and quotes that keep spaces and # together. TITLE appears twice to show which text
    // stays, and the last line has no newline.
    dir.Write("strings.txt", "TITLE \"Night Raid\"\r\n"
                             "// just a comment\n"
                             "//HIDDEN text\n"
                             "   \n"
                             "LONELY\n"
                             "HASH#value extra words\n"
                             "\"QUOTED KEY\" \"with # inside\"\n" +
                                 dbKey + " \"" + dbKey +
                                 "\"\n"
                                 "TITLE \"Second Title\"\n"
                                 "LAST no-newline");
    // The middle line exceeds the loader's 2048-byte buffer, which has room for 2047 characters.
    // HASH is read before it and takes effect, AFTER comes later and is not reached, and the load
    // still returns true.
    dir.Write("more.txt", "HASH replaced\n" + std::string(2100, 'x') + " x\nAFTER never\n");
    KvStrMgr mgr;
    ASSERT_TRUE(mgr.LoadText(dir.File("strings.txt").c_str()));
    KvWString out;
    EXPECT_EQ(TsUnits(mgr.FindKey(out, "TITLE")), u"Second Title") << "a later line wins";
    EXPECT_EQ(TsUnits(mgr.FindKey(out, "HASH")), u"value");
    EXPECT_EQ(TsUnits(mgr.FindKey(out, "QUOTED KEY")), u"with # inside");
    // Each pair of bytes becomes one unit, so 0x93 and 0xFA give 0x93FA. The lookup works because
    // FindKey packs its key the same way.
    EXPECT_EQ(TsUnits(mgr.FindKey(out, dbKey.c_str())), (std::u16string{0x93FA, 0x967B}));
    EXPECT_EQ(TsUnits(mgr.FindKey(out, "LAST")), u"no-newline");
    EXPECT_FALSE(mgr.HasKey("LONELY"));
    EXPECT_FALSE(mgr.HasKey("//HIDDEN"));
    EXPECT_FALSE(mgr.HasKey("//"));

    ASSERT_TRUE(mgr.LoadText(dir.File("more.txt").c_str()));
    EXPECT_EQ(TsUnits(mgr.FindKey(out, "HASH")), u"replaced") << "the file loaded last wins";
    EXPECT_FALSE(mgr.HasKey("AFTER")) << "an overlong line ends the file";
}

// A digit after the percent sign picks an argument, and the same one may be used twice. A doubled
// sign gives one, an unknown letter stays with its sign, and a lone sign at the end disappears.
TEST(KvStringTable, FormatStringTable) {
    struct Case {
        const char* templ;
        std::u16string result;
    } cases[] = {
        {"Hello %1!", u"Hello B!"}, {"%0 and %1", u"A and B"}, {"100%%", u"100%"}, {"%x", u"%x"},
        {"end %", u"end "},         {"[%5]", u"[]"},           {"%2%2", u"CC"},    {"", u""},
    };
    for (const Case& c : cases) {
        TsBytes bytes = TsBytes()
                            .I32(1)
                            .I32(static_cast<int32_t>(std::string(c.templ).size()))
                            .Str(c.templ)
                            .U16(0)
                            .I32(0);
        KvBinaryReader in(bytes.Data(), bytes.Size());
        KvStringTable table;
        ASSERT_TRUE(table.Read(in)) << c.templ;
        // The other seven pointers are null, so %5 puts in nothing and "[%5]" becomes "[]".
        const char16_t* args[10] = {u"A", u"B", u"C"};
        KvWString out;
        EXPECT_EQ(TsUnits(table.FormatString(out, 0, args)), c.result) << c.templ;
    }
    KvStringTable empty;
    KvWString out;
    // The table has no entry 4, so the placeholder comes back even though the argument array is
    // null.
    EXPECT_EQ(TsUnits(empty.FormatString(out, 4, nullptr)), u"NULL table=String, idx=4");
}

TEST(KvStrMgr, FormatsThroughItsTablesAndKeepsOneGlobal) {
    TsTempDir dir;
    StrWriteFile(dir, "strings.res", StrSampleFile());
    CreateStrMgr();
    KvStrMgr* mgr = GetStrMgr();
    ASSERT_NE(mgr, nullptr);
    // The second call must not replace the manager, or the pointer taken above would no longer be
    // the global one.
    CreateStrMgr();
    EXPECT_EQ(GetStrMgr(), mgr);
    ASSERT_TRUE(mgr->LoadBinary(dir.File("strings.res").c_str()));
    KvWString out;
    // The entry is "Quit %0 now? %1%%": %1 becomes 50 and the doubled sign after it becomes the
    // percent sign.
    EXPECT_EQ(TsUnits(mgr->FormatString2(out, StrId(0, 1), u"Bob", u"50")), u"Quit Bob now? 50%");
    EXPECT_EQ(TsUnits(mgr->FormatString(out, StrId(7, 0))), u"NULL table=7, idx=0");
    // The global outlives a test, so it is destroyed here and a later test starts with none.
    DestroyStrMgr();
    EXPECT_EQ(GetStrMgr(), nullptr);
}
