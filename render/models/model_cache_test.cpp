/*
 * Checks how the model cache loads, names, shares, copies and releases geometry models. The
 * fixture gives the cache two fake readers, for qob and rob, that write to one shared record, so
 * the record's size tells a cached answer from a fresh load. Models come in by file name, by
 * creation in code or from an installed maker, and go out by releases or all at once. Pointer
 * identity, reference counts and the model count show which object a call gave out and whether the
 * cache still owns it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/fake_model_loader.h"

namespace {

using Record = TsFakeModelLoader::Record;

// A cache whose readers load the files they are told and record every load.
class KvModelCacheTest : public ::testing::Test {
protected:
    KvModelCacheTest()
        : mRecord(std::make_shared<Record>()),
          mCache(std::make_unique<TsFakeModelLoader>("qob", mRecord, kFiles),
                 std::make_unique<TsFakeModelLoader>("rob", mRecord, kFiles)) {}

    // Must stay declared before mCache: members are initialised in declaration order, and the
    // readers are built from this set and from mRecord. The "missing" names used by the failure
    // test must stay out of it.
    const std::set<std::string> kFiles = {
        "Models\\Crate.qob", "crate.qob", "box.qob", "box.QOB",  "box.Qob",       "box.rob",
        "box.ROB",           "box.txt",   "box",     "door.qob", "xcrate_01.qob", "models\\YCRATE_01.QOB"};
    std::shared_ptr<Record> mRecord;
    KvModelCache mCache;
};

TEST_F(KvModelCacheTest, OneFileInAnyFolderAndCaseIsOneSharedModel) {
    KvGeometryObject* first = mCache.AcquireModel(KvString("Models\\Crate.qob"), 1);
    ASSERT_NE(first, nullptr);
    KvGeometryObject* second = mCache.AcquireModel(KvString("crate.qob"), 1);
    EXPECT_EQ(second, first);
    // Two acquires through different spellings of the path give two references, while mInUse stays
    // at 1.
    EXPECT_EQ(first->mRefCount, 2u);
    EXPECT_TRUE(first->mName.EqualsChars("crate.qob"));
    EXPECT_EQ(first->mInUse, 1);
    ASSERT_EQ(mRecord->size(), 1u) << "loaded once";
    EXPECT_EQ((*mRecord)[0].mFileName, "Models\\Crate.qob");
    EXPECT_EQ((*mRecord)[0].mTextureCategory, 1u);
    // The fake reader makes as many positions as the file name has characters, here 16, so the
    // size shows which name the model was loaded from.
    EXPECT_EQ(first->mPositions.size(), std::string("Models\\Crate.qob").size());
    EXPECT_EQ(mCache.Find(KvString("OTHER\\CRATE.QOB")), first);
    EXPECT_EQ(mCache.FindByName(KvString("Crate.QOB")), first);
    EXPECT_EQ(mCache.GetModelCount(), 1u);
}

TEST_F(KvModelCacheTest, FilesWhoseKeysShareTheirLastTwelveCharactersShareABucketAndStayApart) {
    KvGeometryObject* x = mCache.AcquireModel(KvString("xcrate_01.qob"), 0);
    KvGeometryObject* y = mCache.AcquireModel(KvString("models\\YCRATE_01.QOB"), 0);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_NE(x, y);
    // Both names have 13 characters and differ in the first, so the bucket sums the same
    // "crate_01.qob". The sum takes raw bytes, so the key must be written in lower case here, as
    // the cache stores it.
    const uint32_t bucket = KvNameTableBucket(KvString("xcrate_01.qob"));
    EXPECT_EQ(bucket, KvNameTableBucket(KvString("ycrate_01.qob")));
    EXPECT_EQ(mCache.GetNameTable().Bucket(bucket).size(), 2u);
    EXPECT_EQ(mCache.Find(KvString("XCRATE_01.qob")), x);
    EXPECT_EQ(mCache.Find(KvString("ycrate_01.qob")), y);
    // The single reference goes, which takes x out of the shared bucket; y must still be found
    // there.
    mCache.ReleaseModel(x);
    EXPECT_EQ(mCache.Find(KvString("ycrate_01.qob")), y) << "removing one leaves its neighbour";
    EXPECT_EQ(mCache.Find(KvString("xcrate_01.qob")), nullptr);
}

TEST_F(KvModelCacheTest, TheExtensionPicksTheReaderAndMustBeAllLowerOrAllUpperCase) {
    struct Case {
        const char* mFile;
        const char* mReader; // null: refused without a load
    };
    const Case cases[] = {
        {"box.qob", "qob"},   {"box.QOB", "qob"},   {"box.rob", "rob"}, {"box.ROB", "rob"},
        {"box.Qob", nullptr}, {"box.txt", nullptr}, {"box", nullptr},
    };
    for (const Case& c : cases) {
        // The record is shared by all cases, so it is emptied to let each one count its own loads
        // from zero.
        mRecord->clear();
        KvGeometryObject* model = mCache.LoadModel(KvString(c.mFile), 0);
        if (!c.mReader) {
            EXPECT_EQ(model, nullptr) << c.mFile;
            EXPECT_TRUE(mRecord->empty()) << c.mFile;
            continue;
        }
        ASSERT_NE(model, nullptr) << c.mFile;
        ASSERT_EQ(mRecord->size(), 1u) << c.mFile;
        EXPECT_EQ((*mRecord)[0].mReader, c.mReader) << c.mFile;
        EXPECT_EQ(model->mRefCount, 0u) << "a plain load is neither named nor referenced";
        // Find looks in the name table, which a plain load does not enter, although the cache owns
        // the model.
        EXPECT_EQ(mCache.Find(KvString(c.mFile)), nullptr) << c.mFile;
    }
    // Four of the seven cases load; the mixed case, the wrong extension and the missing extension
    // add nothing.
    EXPECT_EQ(mCache.GetModelCount(), 4u) << "the cache owns what it loaded";
}

TEST_F(KvModelCacheTest, AnInstanceIsTheCachedModelFirstAndACopyLater) {
    KvGeometryObject* first = mCache.AcquireModelInstance(KvString("door.qob"), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mCache.Find(KvString("door.qob")), first);
    EXPECT_EQ(first->mRefCount, 1u);

    KvGeometryObject* copy = mCache.AcquireModelInstance(KvString("door.qob"), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, first);
    EXPECT_TRUE(copy->mName.EqualsChars("door.qob"));
    EXPECT_EQ(copy->mPositions.size(), first->mPositions.size());
    EXPECT_EQ(copy->mRefCount, 1u);
    // The copy counts its own references, so making it leaves the original's count at 1.
    EXPECT_EQ(first->mRefCount, 1u);
    EXPECT_EQ(mCache.Find(KvString("door.qob")), first) << "the copy is not in the table";
    EXPECT_EQ(mRecord->size(), 1u) << "a copy loads nothing";

    KvGeometryObject* shared = mCache.AcquireModel(KvString("box.qob"), 0);
    KvGeometryObject* instance = mCache.AcquireModelInstance(KvString("box.qob"), 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, shared) << "a model handed out shared is copied for an instance";
    // The four are the door, its copy, the shared box and the box instance.
    EXPECT_EQ(mCache.GetModelCount(), 4u);

    // The copy's last release destroys the copy only.
    mCache.ReleaseModel(copy);
    EXPECT_EQ(mCache.GetModelCount(), 3u);
    EXPECT_EQ(mCache.Find(KvString("door.qob")), first);
}

TEST_F(KvModelCacheTest, TheLastReleaseUncachesAndDestroys) {
    KvGeometryObject* model = nullptr;
    for (int i = 0; i < 3; ++i) {
        model = mCache.AcquireModel(KvString("crate.qob"), 0);
    }
    ASSERT_EQ(model->mRefCount, 3u);
    mCache.ReleaseModel(model);
    // The model may still be read here because two references remain. After the third release the
    // pointer is dead, so the checks below ask the cache instead.
    EXPECT_EQ(model->mRefCount, 2u);
    EXPECT_EQ(mCache.Find(KvString("crate.qob")), model);
    mCache.ReleaseModel(model);
    mCache.ReleaseModel(model);
    EXPECT_EQ(mCache.Find(KvString("crate.qob")), nullptr);
    EXPECT_EQ(mCache.GetModelCount(), 0u);
    // Releasing null must be harmless.
    mCache.ReleaseModel(nullptr);

    // Loaded again, it is a new load.
    ASSERT_NE(mCache.AcquireModel(KvString("crate.qob"), 0), nullptr);
    // One load served the three acquires and one more followed the destruction, which makes two
    // records.
    EXPECT_EQ(mRecord->size(), 2u);
}

TEST_F(KvModelCacheTest, ModelsMadeInCodeAreNamelessUntilRegistered) {
    for (bool textured : {false, true}) {
        KvGeometryObject* model = textured ? mCache.CreateTexturedModel() : mCache.CreateGeometry();
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->mName.EqualsChars("no name"));
        EXPECT_EQ(model->mRefCount, 1u);
        // The placeholder name is not a key, so unregistered models cannot be found by it.
        EXPECT_EQ(mCache.FindByName(KvString("no name")), nullptr);

        // The name has to be set before registering, since registration files the model under it.
        // The lookups below use another case on purpose.
        model->mName = textured ? "Panel" : "Wall";
        ASSERT_TRUE(mCache.RegisterModel(model));
        EXPECT_EQ(mCache.FindByName(KvString(textured ? "PANEL" : "wall")), model);
        EXPECT_EQ(model->mRefCount, 1u) << "registering takes no reference";
        mCache.ReleaseModel(model);
        // The one reference from creation was the last, so its release also takes the registered
        // name out of the table.
        EXPECT_EQ(mCache.FindByName(KvString(textured ? "panel" : "wall")), nullptr);
    }
    EXPECT_EQ(mCache.GetModelCount(), 0u);
}

// The class of morph geometry lives above the cache: what it makes comes from the installed maker,
// nameless and held by the cache; with no maker there is nothing, and a line says so.
TEST_F(KvModelCacheTest, MorphGeometryComesFromTheInstalledMakerOrNotAtAll) {
    TsLogCapture log;
    // The maker is static and so shared by all caches in the process; the test sets it explicitly
    // instead of relying on what ran before.
    KvModelCache::SetMorphGeometryMaker(nullptr);
    EXPECT_EQ(mCache.CreateMorphGeometry(), nullptr);
    EXPECT_TRUE(log.Contains("KvModelCache::CreateMorphGeometry: no morph geometry can be made"));
    EXPECT_EQ(mCache.GetModelCount(), 0u);

    struct TsMadeGeometry : KvGeometryObject {};
    KvModelCache::SetMorphGeometryMaker(
        []() -> std::unique_ptr<KvGeometryObject> { return std::make_unique<TsMadeGeometry>(); });
    KvGeometryObject* made = mCache.CreateMorphGeometry();
    // Taken out again before the assertions, so that a failing one cannot leave this maker
    // installed for later tests. The model already made is not affected.
    KvModelCache::SetMorphGeometryMaker(nullptr);
    // The cast succeeds only for the maker's own type, which proves the cache did not make a plain
    // geometry object.
    ASSERT_NE(dynamic_cast<TsMadeGeometry*>(made), nullptr);
    EXPECT_TRUE(made->mName.EqualsChars("no name"));
    EXPECT_EQ(made->mRefCount, 1u);
    EXPECT_TRUE(mCache.Owns(made));
    mCache.ReleaseModel(made);
    EXPECT_EQ(mCache.GetModelCount(), 0u);
}

TEST_F(KvModelCacheTest, AFailedLoadGivesNullAndKeepsNothing) {
    EXPECT_EQ(mCache.AcquireModel(KvString("missing.qob"), 0), nullptr);
    EXPECT_EQ(mCache.AcquireModelInstance(KvString("missing.rob"), 0), nullptr);
    EXPECT_EQ(mCache.GetModelCount(), 0u);
    EXPECT_EQ(mCache.Find(KvString("missing.qob")), nullptr);
    // The fake records an attempt even when it fails, so one qob and one rob attempt give two. It
    // also shows that both extensions reached a reader.
    EXPECT_EQ(mRecord->size(), 2u);
}

TEST_F(KvModelCacheTest, DestroyAllModelsForgetsEveryModelWhateverItsReferences) {
    mCache.AcquireModel(KvString("crate.qob"), 0);
    mCache.AcquireModel(KvString("crate.qob"), 0);
    // Together with the lines around it this covers a model with two references, one made in code
    // and one loaded without any reference.
    mCache.CreateGeometry();
    mCache.LoadModel(KvString("box.rob"), 0);
    mCache.DestroyAllModels();
    EXPECT_EQ(mCache.GetModelCount(), 0u);
    EXPECT_EQ(mCache.Find(KvString("crate.qob")), nullptr);
    ASSERT_NE(mCache.AcquireModel(KvString("crate.qob"), 0), nullptr) << "the cache goes on working";
}

// The default constructor brings the real readers, so the expected line comes from
// KvQOBLoader::Load and shows the path as the caller gave it.
TEST(KvModelCacheReaders, TheOwnReadersReportAFileTheDataSourcesDoNotHold) {
    TsLogCapture log;
    KvModelCache cache;
    EXPECT_EQ(cache.AcquireModel(KvString("models\\nowhere.qob"), 0), nullptr);
    EXPECT_TRUE(log.Contains("KvQOBLoader::Load: Could not find file models\\nowhere.qob")) << log.Text();
    EXPECT_EQ(cache.GetModelCount(), 0u);
}

} // namespace
