/*
 * Saves launched projectiles, compares the bytes with a hand-built sequence, and loads them into
 * new objects. The round trip runs for a record without flight effects and one with them, since
 * the latter adds a block at the end. The other test feeds Read a cut stream, a name the data
 * lacks and a display that fails, and separates a refused stream from a projectile that loads but
 * stays out of the world.
 */
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/objects/sim_projectile_test_fixture.h"

namespace {

constexpr uint16_t kSaveFrag = 0;
constexpr uint16_t kSaveRocket = 2;

class SimProjectileSaveTest : public SimProjectileTest {
protected:
    static std::vector<uint8_t> Saved(const KvObject& object) {
        KvBinaryWriter out;
        object.Write(out);
        return out.Bytes();
    }
    // Reports success when the reader is sound and nothing is left over, so a Read that takes too
    // few bytes fails the test as well.
    std::unique_ptr<SimProjectile> Loaded(const std::vector<uint8_t>& bytes, bool& ok) {
        auto loaded = std::make_unique<SimProjectile>();
        KvBinaryReader in(bytes.data(), bytes.size(), "projectile.sav");
        loaded->Read(in);
        ok = in.Ok() && in.Remaining() == 0;
        return loaded;
    }
};

TEST_F(SimProjectileSaveTest, TheSaveFormOfEachTypeInOrderAndBack) {
    const struct {
        uint16_t dataId;
        const char* record;
        bool effects;
    } cases[] = {{kSaveFrag, "frag.prj", false}, {kSaveRocket, "rocket.prj", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        SimProjectile& round = Launch(c.dataId, {1, 3, 1.5f}, {5, 0, 0});
        // A few steps move the flight on from its launch values, so that a field restored from a
        // default would show.
        for (int frame = 0; frame < 4; ++frame) {
            Step(round);
        }
        // Both values differ from those of a new projectile, 0 and (1, 0, 0), so losing either one
        // changes the second save.
        round.mTouching = 1;
        round.mLastContactNormal = KvVector3(0, 0, 1);

        // These parts come from their own Write functions. The test thus pins their place in the
        // sequence, not their inner layout.
        KvBinaryWriter controller;
        round.OruSimController::Write(controller);
        KvBinaryWriter current;
        round.mCurrentState.Write(current);
        KvBinaryWriter previous;
        round.mPreviousState.Write(previous);
        TsBytes expected;
        for (const auto* part : {&controller, &current, &previous}) {
            for (uint8_t b : part->Bytes()) {
                expected.U8(b);
            }
        }
        // The length counts the closing zero: "frag.prj" has 8 characters, so 9 is written, then
        // the text, then the 0.
        expected.U32(static_cast<uint32_t>(std::string(c.record).size() + 1)).Str(c.record).U8(0);
        expected.F32(round.mLaunchTime).I32(kLauncherId).F32(round.mLastCheckTime).U8(1);
        expected.F32(round.mLastCheckPosition.x)
            .F32(round.mLastCheckPosition.y)
            .F32(round.mLastCheckPosition.z);
        expected.F32(0).F32(0).F32(1).F32(0.7f).U16(0);
        if (c.effects) {
            // What the fixture's effects manager writes for a node; the frag's form ends with the
            // room id instead.
            expected.U32(0xEFFEC7u);
        }
        const std::vector<uint8_t> saved = Saved(round);
        EXPECT_EQ(saved, expected.Bytes());

        // Drops the calls made by the launch and the save, leaving those of the load to be
        // compared.
        mEffects.mCalls.clear();
        bool ok = false;
        std::unique_ptr<SimProjectile> loaded = Loaded(saved, ok);
        ASSERT_TRUE(ok) << mLog.Text();
        EXPECT_TRUE(loaded->IsInWorld());
        EXPECT_EQ(loaded->GetRecord(), mData.mRecords[c.dataId].get());
        EXPECT_EQ(loaded->mRoom, &mScene.Room(0));
        EXPECT_EQ(loaded->GetPosition(), round.GetPosition());
        // Saving the loaded object again covers the fields that have no check of their own here.
        EXPECT_EQ(Saved(*loaded), saved);
        const std::vector<std::string> again = {"RegisterOwnerTree", "CreateProjectileLight",
                                                "StartEffect 0"};
        EXPECT_EQ(mEffects.mCalls, c.effects ? again : std::vector<std::string>{})
            << "the light again, but not the particles, and no second registration";
        loaded.reset();
        mProjectiles.clear();
    }
}

TEST_F(SimProjectileSaveTest, ALoadThatCannotBeTakenIsRefusedOrLeftOutOfTheWorld) {
    SimProjectile& round = Launch(kSaveFrag, {1, 3, 1.5f}, {5, 0, 0});
    const std::vector<uint8_t> saved = Saved(round);

    bool ok = true;
    // The frag has no effects block, so the missing byte is the second half of the room id, the
    // last value Read asks for.
    Loaded(std::vector<uint8_t>(saved.begin(), saved.end() - 1), ok);
    EXPECT_FALSE(ok) << "one byte short";

    // Renaming the record makes the saved name unknown while the stream stays whole. The old name
    // is put back below because the next load needs it.
    mData.mRecords[0]->mFileName = KvFileName("renamed.prj");
    mLog.Clear();
    Loaded(saved, ok);
    EXPECT_FALSE(ok) << "a record the data does not have";
    EXPECT_NE(mLog.Text().find("of the unknown record \"frag.prj\""), std::string::npos) << mLog.Text();
    mData.mRecords[0]->mFileName = KvFileName("frag.prj");

    mDisplay.mFail = true;
    mLog.Clear();
    std::unique_ptr<SimProjectile> modelless = Loaded(saved, ok);
    EXPECT_TRUE(ok) << "the stream itself is whole";
    EXPECT_FALSE(modelless->IsInWorld());
    EXPECT_NE(mLog.Text().find("SimProjectile: Could not initialize models for projectile index 0\n"),
              std::string::npos)
        << mLog.Text();
    // Cleared so that messages from the launch cannot hide one sent by the projectile that was
    // left out.
    mMessages.Clear();
    Step(*modelless, 1.0f);
    Step(*modelless, 5.0f);
    EXPECT_TRUE(mMessages.Messages().empty()) << "it neither flies nor goes off";
}

} // namespace
