/*
 * Drives one registry over two folder-backed sources in a temporary directory, with real files on
 * disk. The tests check which copy a name resolves to, what reaches the log, how often the sources
 * and the platform are asked, and when bytes held for a load are dropped. The fixture's registry
 * is the global one, so a KvFileName made in a test works on the same records as direct calls on
 * mRegistry. Changing a source's mEnabled does not undo names already resolved; ResetFound has to
 * follow.
 */
#include "foundation/files/file_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/data_source.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/platform/temp_dir.h"

// A source that holds the files directly in one folder.
class RegTestSource : public IKvDataSource {
public:
    // The folder brings its own leading backslash, as in "\\data", because root and folder are
    // joined with nothing between them.
    RegTestSource(std::string root, std::string folder)
        : mRoot(std::move(root)), mFolder(std::move(folder)) {}
    bool IsEnabled() const override { return mEnabled; }
    bool FindFile(KvFileName& name) override {
        ++mLookups;
        KvFileName full((mRoot + mFolder + "\\").c_str());
        full.SetFileName(name.GetFileName());
        if (!PlatFindAny(full.Chars())) {
            return false;
        }
        name = full;
        return true;
    }
    void MapDataPath(KvString& out, const KvString& path) const override {
        std::string p = TsText(path);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The five characters of "\\data" are then replaced: "\\data\\missions" becomes the
        // root plus "\\mods\\tanks\\missions" for the mod source. A path without the prefix passes
        // through unchanged.
        if (p.rfind("\\data", 0) == 0) {
            p = mRoot + mFolder + p.substr(5);
        }
        out = p.c_str();
    }
    bool mEnabled = true;
    int32_t mLookups = 0;

private:
    std::string mRoot, mFolder;
};

class RegTestSources : public IKvDataSources {
public:
    int32_t GetSourceCount() const override { return static_cast<int32_t>(mSources.size()); }
    // Null for an index out of range as well as for an empty slot, so callers must test the result
    // either way.
    IKvDataSource* GetSource(int32_t i) const override {
        return i >= 0 && i < GetSourceCount() ? mSources[static_cast<size_t>(i)] : nullptr;
    }
    int32_t GetCurrentSourceIndex() const override { return mCurrent; }
    std::vector<IKvDataSource*> mSources;
    int32_t mCurrent = 0;
};

// Member order matters here. mRoot is taken from mDir and feeds both sources, and the registry is
// declared after the sources and the log so that it is destroyed before them.
class KvFileDataTest : public ::testing::Test {
protected:
    KvFileDataTest()
        : mRoot(PlatGamePath(mDir.Path())), mData(mRoot, "\\data"), mMod(mRoot, "\\mods\\tanks"),
          mOldCwd(PlatGetCurrentFolder()) {
        // The mod source at index 2 outranks the data source at index 0. The null slot between
        // them makes each walk over the sources step across a gap.
        mSources.mSources = {&mData, nullptr, &mMod};
        mRegistry.SetDataSources(&mSources);
        // Files that no source holds are looked for and written in the current folder, so it has
        // to lie inside the temporary directory. The old folder was saved by the initializer list
        // before this runs.
        PlatSetCurrentFolder(mRoot);
    }
    // Runs before the members go, so the process has left the temporary directory by the time mDir
    // is destroyed.
    ~KvFileDataTest() override { PlatSetCurrentFolder(mOldCwd); }

    TsTempDir mDir;
    std::string mRoot;
    RegTestSource mData, mMod;
    RegTestSources mSources;
    TsLogCapture mLog;
    KvFileData mRegistry;
    std::string mOldCwd;
};

TEST_F(KvFileDataTest, RegistersEachNameOnceWithoutRegardToCase) {
    EXPECT_EQ(GetFileData(), &mRegistry);
    const int32_t id = mRegistry.Register(KvString("Options.XML"));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(mRegistry.Register(KvString("options.xml")), id);
    EXPECT_EQ(mRegistry.Register(KvString("other.xml")), 1);
    // The record keeps the spelling of the first registration; the later lower-case one only finds
    // it.
    EXPECT_EQ(TsText(mRegistry.GetRecord(id)->mName), "Options.XML");
    EXPECT_EQ(mRegistry.FindId(KvString("never")), -1);
    EXPECT_EQ(mRegistry.GetCount(), 2);
    EXPECT_EQ(mRegistry.GetPathByName(KvString("never")), nullptr);
    EXPECT_EQ(mRegistry.GetInputStreamByName(KvString("never")), nullptr);
    EXPECT_FALSE(mRegistry.IsResolvedByName(KvString("never")));
    mRegistry.Close(99); // ignored
}

TEST_F(KvFileDataTest, HighestEnabledSourceWinsUntilItIsDisabled) {
    mDir.Write("data/Unit.TXT", "from data");
    mDir.Write("mods/tanks/unit.txt", "from mod");
    KvFileName name("Missions\\UNIT.txt");
    name.Find();
    // The "Missions" folder plays no part: Find hands on just the last part of the text, and the
    // text then becomes the full path in lower case.
    EXPECT_EQ(TsText(name), PlatLowerAscii(mRoot) + "\\mods\\tanks\\unit.txt");
    EXPECT_TRUE(name.IsFound());
    EXPECT_EQ(TsReadAll(mRegistry.OpenInputTextByName(KvString("unit.txt"))), "from mod");
    mRegistry.CloseByName(KvString("unit.txt"));

    mMod.mEnabled = false;
    EXPECT_TRUE(name.IsFound()) << "resolved once until the sources change";
    mRegistry.ResetFound();
    // IsFound asks the registry about the name and keeps no answer of its own, so the reset shows
    // through an object that was resolved earlier.
    EXPECT_FALSE(name.IsFound());
    EXPECT_EQ(TsReadAll(mRegistry.OpenInputTextByName(KvString("unit.txt"))), "from data");
}

// A reader that never closed its file must not be handed the old source's bytes after a reorder.
TEST_F(KvFileDataTest, AFileLeftOpenIsReadFromWhereItsNameNowResolves) {
    mDir.Write("data/unit.txt", "from data");
    mDir.Write("mods/tanks/unit.txt", "from mod");
    const KvString name("unit.txt");
    EXPECT_EQ(TsReadAll(mRegistry.OpenInputTextByName(name)), "from mod");
    EXPECT_EQ(TsReadAll(mRegistry.OpenInputTextByName(name)), "from mod") << "open again, same place";

    mMod.mEnabled = false;
    mRegistry.ResetFound();
    EXPECT_EQ(TsReadAll(mRegistry.OpenInputTextByName(name)), "from data");
    // The sizes differ on purpose, 9 bytes for "from data" and 8 for "from mod", so a stale view
    // would show here as well as in the text.
    EXPECT_EQ(mRegistry.GetInputSizeByName(name), 9u);

    mMod.mEnabled = true;
    mRegistry.ResetFound();
    EXPECT_EQ(TsReadAll(mRegistry.OpenInputTextByName(name)), "from mod");
    EXPECT_EQ(mRegistry.GetInputSizeByName(name), 8u);
}

TEST_F(KvFileDataTest, MissingFileIsLoggedAndOpensAsNothing) {
    std::istream* in = mRegistry.OpenInputBinaryByName(KvString("Ghost.bin"));
    EXPECT_EQ(in, nullptr);
    EXPECT_TRUE(mLog.Contains("KVFILEDATA: FindFile could not find file Ghost.bin\n"));
    // The log line has the spelling that was registered, while the path is KvFileName text and so
    // lower-cased. With no source found it is the bare name, which the open below resolves against
    // the current folder.
    EXPECT_EQ(TsText(mRegistry.GetPath(mRegistry.FindId(KvString("ghost.bin")))), "ghost.bin");

    // Once the file shows up (here in the current folder), the next open finds it.
    mDir.Write("ghost.bin", "late");
    EXPECT_EQ(TsReadAll(mRegistry.OpenInputBinaryByName(KvString("ghost.bin"))), "late");
}

// A file the data may leave out is asked for without a word and without a record of it.
TEST_F(KvFileDataTest, WhetherASourceHoldsAFileIsAskedQuietly) {
    mDir.Write("mods/tanks/intro.avi", "movie");
    EXPECT_TRUE(mRegistry.HoldsFile(KvString("INTRO.AVI")));
    EXPECT_FALSE(mRegistry.HoldsFile(KvString("logomrv.avi")));
    EXPECT_FALSE(mRegistry.HoldsFile(KvString("..\\data\\intro.avi"))) << "nothing outside the sources";
    mMod.mEnabled = false;
    EXPECT_FALSE(mRegistry.HoldsFile(KvString("intro.avi"))) << "only in a disabled source";
    // Four questions, one of them a hit, and still no record was made.
    EXPECT_EQ(mRegistry.GetCount(), 0);
    EXPECT_TRUE(mLog.Text().empty()) << mLog.Text();
}

namespace {
// Counts matches that do not overlap, since each search resumes behind the last one. The line must
// not be empty, or the position would never move on.
size_t RegTestCount(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) {
        ++count;
    }
    return count;
}
} // namespace

TEST_F(KvFileDataTest, WhileALoadLastsAMissingFileIsSearchedForAndReportedOnce) {
    const std::string missing = "KVFILEDATA: FindFile could not find file Ghost.bin\n";
    mRegistry.BeginLoad();
    EXPECT_TRUE(mRegistry.IsLoading());
    // Three rounds of three look-ups, by an open, by name and through a KvFileName, share one
    // record because case and folder are ignored. The nine together must cost one question to each
    // source and one log line.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mRegistry.OpenInputBinaryByName(KvString("Ghost.bin")), nullptr);
        // The unresolved look-up answers with the registered name, hence the capital letter
        // although the question was in lower case.
        EXPECT_EQ(TsText(mRegistry.FindFileByName(KvString("ghost.bin"))), "Ghost.bin");
        KvFileName name("\\data\\Ghost.bin");
        EXPECT_FALSE(name.Find().IsFound());
    }
    EXPECT_EQ(mData.mLookups, 1);
    EXPECT_EQ(mMod.mLookups, 1);
    EXPECT_EQ(RegTestCount(mLog.Text(), missing), 1u);

    // A file that turns up is found once the load is over, and the next load looks again.
    mRegistry.EndLoad();
    EXPECT_FALSE(mRegistry.IsLoading());
    mDir.Write("data/ghost.bin", "late");
    EXPECT_EQ(TsReadAll(mRegistry.OpenInputBinaryByName(KvString("ghost.bin"))), "late");
    mRegistry.CloseByName(KvString("ghost.bin"));

    mRegistry.BeginLoad();
    EXPECT_EQ(mRegistry.OpenInputBinaryByName(KvString("never.bin")), nullptr);
    mRegistry.EndLoad();
    EXPECT_EQ(mRegistry.OpenInputBinaryByName(KvString("never.bin")), nullptr);
    // One line comes from inside the load and one from the open after EndLoad, which forgot that
    // the file was missing.
    EXPECT_EQ(RegTestCount(mLog.Text(), "KVFILEDATA: FindFile could not find file never.bin\n"), 2u)
        << "outside a load every look-up asks again";
}

TEST_F(KvFileDataTest, ReopeningRestartsAtTheFirstByte) {
    mDir.Write("data/a.bin", "12345");
    const int32_t id = mRegistry.Register(KvString("a.bin"));
    std::istream* first = mRegistry.OpenInputBinary(id);
    ASSERT_NE(first, nullptr);
    // Moves the first stream off its start, so the full "12345" below proves that the second open
    // went back to the beginning.
    EXPECT_EQ(first->get(), '1');
    EXPECT_EQ(TsReadAll(mRegistry.OpenInputBinary(id)), "12345");
    EXPECT_EQ(mRegistry.GetInputSize(id), 5u);
    mRegistry.Close(id);
    EXPECT_EQ(mRegistry.GetInputStream(id), nullptr);
}

// The same kit is opened for every soldier of a load: kept bytes spare the file, but never
// outlast the load, a write through the registry, or a plain Close.
TEST_F(KvFileDataTest, BytesKeptForALoadAreReadOnceAndGoWithTheLoadOrAWrite) {
    mDir.Write("data/kit.xml", "first");
    const int32_t id = mRegistry.Register(KvString("kit.xml"));
    // Returns the number of platform file calls that the open and the read made; zero means the
    // bytes came from memory. The count is taken before CloseKeptForLoad, so whatever closing
    // costs is not included.
    const auto readCalls = [&](std::string& text) {
        const uint64_t before = PlatFileCallCount();
        text = TsReadAll(mRegistry.OpenInputText(id));
        const uint64_t calls = PlatFileCallCount() - before;
        mRegistry.CloseKeptForLoad(id);
        return calls;
    };
    std::string text;
    EXPECT_GT(readCalls(text), 0u);
    EXPECT_GT(readCalls(text), 0u) << "outside a load nothing is kept";
    EXPECT_EQ(mRegistry.GetInputStream(id), nullptr);

    mRegistry.BeginLoad();
    EXPECT_GT(readCalls(text), 0u);
    // The second read in the same load needs no file call, because the first one ended in
    // CloseKeptForLoad.
    EXPECT_EQ(readCalls(text), 0u);
    EXPECT_EQ(text, "first") << "read again from the first byte";
    EXPECT_EQ(mRegistry.GetInputStream(id), nullptr) << "closed, though kept";
    // The size outlives the close: "first" is 5 bytes.
    EXPECT_EQ(mRegistry.GetInputSize(id), 5u);

    // Opening for output has to drop the kept "first", or the read after the write would return
    // the old text without touching the file.
    std::ofstream* out = mRegistry.OpenOutputText(id);
    ASSERT_TRUE(out && out->good());
    *out << "second";
    mRegistry.Close(id);
    EXPECT_GT(readCalls(text), 0u);
    EXPECT_EQ(text, "second") << "what was written through the registry is read";
    mRegistry.EndLoad();

    mDir.Write("data/kit.xml", "third");
    mRegistry.BeginLoad();
    EXPECT_GT(readCalls(text), 0u);
    EXPECT_EQ(text, "third") << "the next load sees the change";
    // readCalls has just kept the bytes again, so this Close acts on a record that is already
    // closed but still holds them.
    mRegistry.Close(id);
    EXPECT_GT(readCalls(text), 0u) << "a plain Close lets the bytes go";
    mRegistry.EndLoad();

    // The bytes a reader walks itself: the same view within a load, none outside one.
    const KvString path(mRegistry.FindFileByName(KvString("kit.xml")));
    EXPECT_EQ(mRegistry.MapForLoad(path), nullptr);
    mRegistry.BeginLoad();
    const KvMappedFile* view = mRegistry.MapForLoad(path);
    ASSERT_NE(view, nullptr);
    // The view is a pointer and a length, so the string is built from both and does not rely on a
    // closing zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view->GetView()), view->GetSize()), "third");
    const uint64_t before = PlatFileCallCount();
    // The same pointer and no file call: the second request is answered from the views kept for
    // this load.
    EXPECT_EQ(mRegistry.MapForLoad(path), view);
    EXPECT_EQ(PlatFileCallCount() - before, 0u);
    EXPECT_EQ(mRegistry.MapForLoad(KvString("\\data\\gone.xml")), nullptr);
    mRegistry.EndLoad();
}

TEST_F(KvFileDataTest, WritesWhereTheFileWasFoundAndRefusesASecondOpen) {
    mDir.Write("mods/tanks/save.dat", "old");
    const int32_t id = mRegistry.Register(KvString("save.dat"));
    std::ofstream* out = mRegistry.OpenOutputBinary(id);
    ASSERT_TRUE(out && out->good());
    *out << "new";
    // A refused open comes back as a failed stream and not as null. The "new" written before it
    // still reaches the file at Close.
    EXPECT_TRUE(mRegistry.OpenOutputBinary(id)->fail()) << "already open";
    mRegistry.Close(id);
    EXPECT_EQ(mDir.Read("mods/tanks/save.dat"), "new");
    EXPECT_TRUE(mRegistry.OpenOutputText(id)->good()) << "the stream object is reused after Close";
    mRegistry.Release(id);
    // Close keeps the stream object for reuse, whereas Release gives it up.
    EXPECT_EQ(mRegistry.GetOutputStream(id), nullptr);

    std::ofstream* fresh = mRegistry.OpenOutputTextByName(KvString("Fresh.txt"));
    ASSERT_TRUE(fresh && fresh->good());
    *fresh << "x";
    mRegistry.CloseByName(KvString("fresh.txt"));
    EXPECT_EQ(mDir.Read("fresh.txt"), "x") << "no source has it: the current folder";
}

TEST_F(KvFileDataTest, RefusesPathsThatLeaveTheDataSources) {
    mDir.Write("data/secret.txt", "secret");
    // One of each kind: a leading step up, a rooted path, a drive letter, and steps up in the
    // middle written with forward slashes.
    for (const char* name : {"..\\secret.txt", "\\etc\\passwd", "c:\\windows\\win.ini", "a/../../b"}) {
        // Without clearing, the message from an earlier round would satisfy the check for this
        // name.
        mLog.Clear();
        EXPECT_EQ(mRegistry.OpenInputTextByName(KvString(name)), nullptr) << name;
        // Refusal shows differently by direction: input gives null, output gives a stream whose
        // fail bit is set.
        EXPECT_TRUE(mRegistry.OpenOutputTextByName(KvString(name))->fail()) << name;
        EXPECT_TRUE(mLog.Contains("KVFILEDATA: FindFile refused a path that leaves the data sources ["))
            << name;
    }
    // A full path registered as such is the caller's own and stays usable.
    const std::string full = mRoot + "\\data\\secret.txt";
    const int32_t id = mRegistry.RegisterPath(KvFileName(full.c_str()));
    EXPECT_TRUE(mRegistry.IsResolved(id));
    // A fixed path must survive the reset, since no source could find it again.
    mRegistry.ResetFound();
    EXPECT_EQ(TsReadAll(mRegistry.OpenInputText(id)), "secret");
}

TEST_F(KvFileDataTest, ListingWalksTheSourcesInOrder) {
    mDir.Write("data/missions/b.xml", "");
    mDir.Write("data/missions/A.xml", "");
    mDir.Write("data/missions/c.txt", "");
    mDir.Write("mods/tanks/missions/m.xml", "");
    mDir.Write("mods/lost/missions/z.xml", "");
    KvFileName list;
    std::vector<std::string> seen;
    for (bool ok = list.FindFirstIn(KvString("*.xml"), KvString("\\data\\missions")); ok;
         ok = list.FindNext()) {
        // Cutting off the root leaves text that does not depend on where the temporary directory
        // lies.
        seen.push_back(TsText(list.GetFileName()) + "@" + TsText(list.GetDirectory()).substr(mRoot.size()));
    }
    // The text file fails the pattern, and "mods/lost" belongs to no source. "A.xml" comes back in
    // lower case, and the data source is finished before the mod source begins.
    EXPECT_EQ(seen, (std::vector<std::string>{"a.xml@\\data\\missions\\", "b.xml@\\data\\missions\\",
                                              "m.xml@\\mods\\tanks\\missions\\"}));
    EXPECT_FALSE(list.GetRecord()->mFound);
    list.FindClose();
    EXPECT_FALSE(list.GetRecord()->mSearching);
}

TEST_F(KvFileDataTest, NamedLookupsKeepTheFirstRecord) {
    mDir.Write("data/one.txt", "1");
    mDir.Write("data/two.txt", "2");
    KvFileName n;
    n.FindNamed(KvString("one.txt"));
    KvFileRecord* first = n.GetRecord();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TsReadAll(n.OpenInputTextNamed(KvString("two.txt"))), "2");
    EXPECT_EQ(n.GetRecord(), first);
    EXPECT_EQ(TsText(n.GetFileName()), "two.txt") << "the text follows the name opened";
    EXPECT_TRUE(n.IsFound());
    // The attached record is still that of one.txt, with id 0, but GetId and IsFound go by the
    // current text, which now names two.txt, registered second.
    EXPECT_EQ(n.GetId(), 1);
}

// Needs no fixture, because Exists and IsOlderThan ask the platform directly and use no registry.
TEST(KvFileNameTimes, IsOlderThanNeedsBothAndStrictlyEarlier) {
    TsTempDir dir;
    dir.Write("a.txt", "a");
    dir.Write("b.txt", "b");
    const auto t = std::filesystem::last_write_time(dir.File("a.txt"));
    // Copies the time exactly, as two files written one after the other could differ slightly and
    // hide the equal case.
    std::filesystem::last_write_time(dir.File("b.txt"), t);
    KvFileName a(PlatGamePath(dir.File("a.txt")).c_str());
    const KvString b(PlatGamePath(dir.File("b.txt")).c_str());
    EXPECT_TRUE(a.Exists());
    EXPECT_FALSE(a.IsOlderThan(b)) << "same time";
    std::filesystem::last_write_time(dir.File("b.txt"), t + std::chrono::seconds(5));
    EXPECT_TRUE(a.IsOlderThan(b));
    EXPECT_FALSE(KvFileName(b).IsOlderThan(a));
    // A file that does not exist has no time to compare, so the answer is false.
    EXPECT_FALSE(a.IsOlderThan(KvString(PlatGamePath(dir.File("none.txt")).c_str())));
}
