/*
 * Tests decals through the effect catalogue, with a recording renderer, fake textures and two
 * box-shaped rooms. The fixture sets the globals that the effect code reads, and Create throws a
 * decal at a floor. The tests then move time on with the catalogue's Update, whose first call
 * fixes a decal's start. They look at the clipped mesh, its material layers and the pool's live
 * instances, and one compares a saved record byte by byte. A null from Create means that the decal
 * ended while it was being made.
 */
#include "effects/catalogue/decal_instance.h"

#include <cmath>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/light_effects_test.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/lights/projector_light.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// Class indices for CreateDecal. The texture files count from one, so class 6 shows
// decal_effect7.kvb and class 9 asks for decal_effect10.kvb.
constexpr uint32_t kPlainDecal = 0;
constexpr uint32_t kPermanentFlipBook = 6;
constexpr uint32_t kGrowing = 7;
constexpr uint32_t kWaterFlipBook = 8;
constexpr uint32_t kMissingTexture = 9;

// The catalogue over fake textures with two rooms: room 0, a box 10 by 10 by 4 round the origin
// whose floor (z = -2) shows a plain texture, and room 1, the same box round (20, 0, 0) with a
// blended texture, as water is. The decal textures of classes 6 and 8 are flip-books of four
// frames over 400 ms; class 9's texture is missing.
class DecalTest : public ::testing::Test {
protected:
    // The renderer and its textures have to be in place before the catalogue registers and loads,
    // because LoadEffectClassAnimation gets its texture manager through gKvRenderer.
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mSurface.mImages.resize(1);
        mWater.mImages.resize(1);
        // This property alone sets the pond's surface apart from the plain one.
        mWater.mImages[0].mProperties.mAlphaBlend = 1;
        mRenderer.Create(nullptr, 0);
        TsFakeTextureMgr* textures = mRenderer.UseFakeTextures();
        for (const char* name : {"decal_effect7.kvb", "decal_effect9.kvb"}) {
            KvTextureProperties flipBook;
            flipBook.mFlipBook = 1;
            // In seconds and for the whole cycle: LoadEffectClassAnimation turns it into 400 ms,
            // which leaves 100 ms for each of the four frames.
            flipBook.mFrameTime = 0.4f;
            // Drops the four characters of the extension, so that decal_effect7.kvb gives
            // decal_effect7_a.kvb to decal_effect7_d.kvb.
            const std::string stem(name, std::string(name).size() - 4);
            for (const char* frame : {"_a.kvb", "_b.kvb", "_c.kvb", "_d.kvb"}) {
                flipBook.mFrameNames.emplace_back((stem + frame).c_str());
            }
            // Different from the 2 and 3 that a DecalInstance starts with, so a test can tell that
            // the codes came from the texture.
            flipBook.mSrcBlend = 5;
            flipBook.mDestBlend = 2;
            textures->mProperties[name] = flipBook;
        }
        textures->mRefuse = {"decal_effect10.kvb"};
        gKvRenderer = &mRenderer;
        mScene = std::make_unique<KvWorldScene>();
        mRoom = mScene->CreateRoom();
        mRoom->mGeometry = TsInsideBox(KvVector3(), 5.0f, 5.0f, 2.0f, &mSurface);
        mPond = mScene->CreateRoom();
        mPond->mGeometry = TsInsideBox(KvVector3(20.0f, 0.0f, 0.0f), 5.0f, 5.0f, 2.0f, &mWater);
        mCatalogue = std::make_unique<EffectManager>();
        ASSERT_TRUE(mCatalogue->RegisterAll());
        mCatalogue->LoadSharedResources();
    }

    // The catalogue goes before the scene whose rooms its decals point to. The globals are cleared
    // here because mRenderer is destroyed only after this, and gKvRenderer would be left pointing
    // to it.
    void TearDown() override {
        mCatalogue.reset();
        mScene.reset();
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }

    // A decal thrown straight down from 2 m over its room's floor, 2 m square.
    DecalInstance* Create(uint32_t classIndex, float delay, KvWorldRoom* room = nullptr,
                          KvVector3 direction = KvVector3(0.0f, 0.0f, -1.0f)) {
        DecalArgs args;
        args.mRoom = room;
        // Both points lie inside their box, off its centre and 2 above the floor at z = -2, well
        // within the near and far distances of 0.1 and 4. Without a room there is nothing to hit.
        args.mPosition = room == mPond ? KvVector3(21.0f, 1.0f, 0.0f) : KvVector3(1.0f, 1.0f, 0.0f);
        args.mDirection = direction;
        args.mWidth = args.mHeight = 2.0f;
        args.mNearDistance = 0.1f;
        args.mFarDistance = 4.0f;
        args.mDelay = delay;
        return static_cast<DecalInstance*>(mCatalogue->CreateDecal(classIndex, args));
    }

    bool IsLive(const DecalInstance* decal) const {
        // Asks the pool and not the decal, since a released instance must not be used any more.
        return mCatalogue->GetPool<DecalInstance>().IsLive(decal);
    }

    // The frame the decal's mesh shows, -1 for none of its frames.
    static int ShownFrame(const DecalInstance& decal) {
        const auto* material = decal.mDecalMesh
                                   ? dynamic_cast<const KvLayeredMaterial*>(decal.mDecalMesh->GetMaterial())
                                   : nullptr;
        for (size_t k = 0; material && k < decal.mFrames.size(); ++k) {
            // A frame is shown when the material's layer of its type is that very object. If two
            // frames shared one state, the lower index would be reported.
            if (decal.mFrames[k] && material->FindLayer(decal.mFrames[k]->mType) == decal.mFrames[k]) {
                return static_cast<int>(k);
            }
        }
        return -1;
    }

    // The surfaces are declared first and so destroyed last, after the scene whose geometry was
    // given their addresses.
    KvSurface mSurface;
    KvSurface mWater;
    TsRecordingRenderer mRenderer;
    std::unique_ptr<KvWorldScene> mScene;
    // Rooms 0 and 1 of mScene, in the order of their creation; the pointers are of no use once the
    // scene is reset.
    KvWorldRoom* mRoom = nullptr;
    KvWorldRoom* mPond = nullptr;
    std::unique_ptr<EffectManager> mCatalogue;
};

// Each row makes one decal, fixes its start with a first update and checks it after one or two
// more.
TEST_F(DecalTest, ARoomDecalProjectsAfterItsDelayShowsItsFramesAndEndsUnlessPermanent) {
    // Both values lie below the -1 of ShownFrame, so a row cannot mix up waiting or released with
    // a mesh that shows no frame.
    constexpr int kWaiting = -2;
    constexpr int kReleased = -3;
    constexpr float kNone = -1.0f;
    const struct {
        uint32_t mClass;
        float mDelay;
        // An update before the last one, or none.
        float mBefore;
        float mElapsed;
        int mShown;
    } cases[] = {
        // The frames' timing is in the table of every family (effect_flip_book_test.cpp); these
        // two show when a decal projects.
        {kWaterFlipBook, 0.0f, kNone, 1.0f, 0},
        {kWaterFlipBook, 100.0f, kNone, 100.0f, kWaiting},
        // A permanent decal stops turning at the end of its frames and keeps the last it showed.
        {kPermanentFlipBook, 0.0f, kNone, 400.0f, 0},
        {kPermanentFlipBook, 0.0f, 250.0f, 600.0f, 2},
        {kPermanentFlipBook, 0.0f, 399.0f, 100000.0f, 3},
        // No texture: no frame and no time, so it ends as soon as it has projected.
        {kMissingTexture, 0.0f, kNone, 0.5f, kReleased},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.mClass << " delay " << c.mDelay << " before "
                                        << c.mBefore << " e " << c.mElapsed);
        // The floor has to suit the class, or the decal would end in Create and come back null:
        // class 6 takes the plain one, the other two the pond's.
        KvWorldRoom* room = c.mClass == kPermanentFlipBook ? mRoom : mPond;
        DecalInstance* decal = Create(c.mClass, c.mDelay, room);
        ASSERT_NE(decal, nullptr);
        EXPECT_EQ(decal->mProjected, c.mDelay == 0.0f ? 1 : 0) << "a decal without delay projects at once";
        // Any start but zero would do: it shows that the time is counted from the first update and
        // not from zero.
        const float start = 5000.0f;
        mCatalogue->Update(start, nullptr);
        if (c.mBefore >= 0.0f) {
            // This update leaves a frame behind for the last one to keep: 250 of 400 ms gives
            // frame 2 and 399 gives 3.99, so frame 3. The last update then lies past the duration
            // and changes nothing.
            mCatalogue->Update(start + c.mBefore, nullptr);
        }
        mCatalogue->Update(start + c.mElapsed, nullptr);
        if (c.mShown == kReleased) {
            // Only the pool is asked here, as the pointer is no longer the test's to read.
            EXPECT_FALSE(IsLive(decal));
        } else {
            ASSERT_TRUE(IsLive(decal));
            if (c.mShown == kWaiting) {
                EXPECT_EQ(decal->mProjected, 0);
                EXPECT_EQ(decal->mDecalMesh, nullptr);
            } else {
                ASSERT_NE(decal->mDecalMesh, nullptr);
                EXPECT_EQ(ShownFrame(*decal), c.mShown);
            }
        }
        // The permanent decals would otherwise stay live and be updated along with the next row's.
        mCatalogue->ReleaseAllInstances(false);
    }
}

TEST_F(DecalTest, TheClippedMeshLiesOnTheFloorItWasThrownAtAndBlendsWithTheTexturesCodes) {
    DecalInstance* decal = Create(kPermanentFlipBook, 0.0f, mRoom);
    ASSERT_NE(decal, nullptr);
    ASSERT_NE(decal->mDecalMesh, nullptr);
    const KvGeometryObject& mesh = *decal->mDecalMesh;
    // The projector covers 0 to 2 in x and y, so the walls at 5 and -5 stay outside, and the
    // ceiling lies behind it. Only the floor is left.
    ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_GT(mesh.mSubMeshes[0]->mTriangleCount, 0u);
    for (const KvVector3& p : mesh.mPositions) {
        EXPECT_FLOAT_EQ(p.z, -2.0f) << "only the floor faces the projector inside its box";
    }
    const auto* material = dynamic_cast<const KvLayeredMaterial*>(mesh.GetMaterial());
    ASSERT_NE(material, nullptr);
    const auto* blend = dynamic_cast<const KvBlendLayer*>(material->FindLayer(KvRenderLayer::kBlend));
    ASSERT_NE(blend, nullptr);
    // Comparing addresses is enough, because the renderer hands out the same layer again for the
    // same codes.
    EXPECT_EQ(blend, mRenderer.GetBlendLayer(0, 5, 2));
    EXPECT_EQ(material->FindLayer(KvRenderLayer::kDepth), mRenderer.GetDepthLayer(1, 3, 0, 0, 0));

    // The water's class takes only blended surfaces, the others only the rest.
    EXPECT_EQ(Create(kWaterFlipBook, 0.0f, mRoom), nullptr) << "no water in room 0: nothing taken";
    EXPECT_EQ(Create(kPlainDecal, 0.0f, mPond), nullptr) << "only water in room 1";
    EXPECT_NE(Create(kWaterFlipBook, 0.0f, mPond), nullptr);
    // The first decal and the one on the pond; the two that found no surface went back to the
    // pool.
    EXPECT_EQ(mCatalogue->GetPool<DecalInstance>().GetLiveCount(), 2);
}

// With neither room nor candidate, Project works out its axes and leaves the decal live, so they
// can be read straight from the instance.
TEST_F(DecalTest, TheAxisAcrossTheProjectionTurnsAboutXOnlyWhenZIsStrictlyLargest) {
    const float third = 1.0f / 3.0f;
    // The last row swaps x and y into (1/3, -2/3, 0), whose length is sqrt(5) / 3. Normalised,
    // that is (1, -2, 0) / sqrt(5).
    const float fifth = 1.0f / std::sqrt(5.0f);
    const struct {
        KvVector3 mDirection;
        KvVector3 mAcross;
    } cases[] = {
        {KvVector3(0.0f, 0.0f, 1.0f), KvVector3(0.0f, 1.0f, 0.0f)},
        {KvVector3(1.0f, 0.0f, 0.0f), KvVector3(0.0f, -1.0f, 0.0f)},
        // |x| = |z| > |y|: z is not strictly the largest.
        {KvVector3(2.0f * third, third, 2.0f * third), KvVector3(fifth, -2.0f * fifth, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mDirection.x << " " << c.mDirection.y << " " << c.mDirection.z);
        DecalInstance* decal = Create(kPlainDecal, 0.0f, nullptr, c.mDirection);
        ASSERT_NE(decal, nullptr) << "nothing to project on: it waits for its end";
        EXPECT_EQ(decal->mProjected, 1);
        // Compared with exact values, so the tolerance is wider than for the rotation below, which
        // is compared with the decal's own axes.
        EXPECT_NEAR(decal->mAxisPerpendicular.x, c.mAcross.x, 1e-3f);
        EXPECT_NEAR(decal->mAxisPerpendicular.y, c.mAcross.y, 1e-3f);
        EXPECT_NEAR(decal->mAxisPerpendicular.z, c.mAcross.z, 1e-3f);
        // The projector looks down its first column, with the across axis third.
        const KvMatrix33& r = decal->mProjector->mLocalRotation;
        EXPECT_NEAR(r(0, 0), decal->mAxisDirection.x, 1e-6f);
        EXPECT_NEAR(r(2, 0), decal->mAxisDirection.z, 1e-6f);
        EXPECT_NEAR(r(1, 2), decal->mAxisPerpendicular.y, 1e-6f);
        mCatalogue->ReleaseAllInstances(false);
    }
}

// Creates six decals on one box, then one on a candidate that cannot take any.
TEST_F(DecalTest, AnObjectTakesFiveDecalSubMeshesThatOutliveTheirDecalsAndRefusesASixth) {
    KvGeometryObject crate;
    crate.BuildBox(1.0f, 1.0f, 1.0f);
    for (const auto& mesh : crate.mSubMeshes) {
        KvTextureStageValues values;
        // The box gets a plain texture on each of its sub-meshes, since the plain decal class
        // takes only surfaces that do not blend.
        values.mSurface = &mSurface;
        mesh->GetMaterial()->AddLayer(new KvTextureCLayer(values));
    }
    crate.UpdateTransform();
    crate.UpdateBounds();
    // Counted before the first decal: the box's own sub-meshes come first, so index own is the
    // first one added.
    const uint32_t own = crate.GetSubMeshCount();
    DecalArgs args;
    args.mPosition = KvVector3(0.0f, 0.0f, 3.0f);
    args.mDirection = KvVector3(0.0f, 0.0f, -1.0f);
    args.mCandidateCount = 1;
    args.mCandidate = &crate;
    args.mWidth = args.mHeight = 0.5f;
    args.mNearDistance = 0.1f;
    args.mFarDistance = 5.0f;
    for (uint32_t k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(mCatalogue->CreateDecal(kPlainDecal, args), nullptr) << "ended as it projected";
        EXPECT_EQ(mCatalogue->GetPool<DecalInstance>().GetLiveCount(), 0);
        // CreateDecal returns null whether the sub-mesh was added or refused, so only this count
        // tells the two apart. It rises by one up to own + 5 and stays there for the sixth.
        EXPECT_EQ(crate.GetSubMeshCount(), own + std::min(k, 5u));
    }
    const KvSubMesh& added = *crate.mSubMeshes[own];
    EXPECT_TRUE(added.HasDecalMark());
    EXPECT_EQ(added.mSorted, 1) << "blended after the solid parts, out of the object's batches";
    EXPECT_EQ(added.mFlag3, 1) << "no later decal clips a decal";
    const auto* material = dynamic_cast<const KvLayeredMaterial*>(added.GetMaterial());
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material->FindLayer(KvRenderLayer::kBlend), nullptr);

    // A candidate that is no geometry: nothing is projected and the decal waits for its end.
    KvNode node;
    args.mCandidate = &node;
    DecalInstance* waiting = static_cast<DecalInstance*>(mCatalogue->CreateDecal(kWaterFlipBook, args));
    ASSERT_NE(waiting, nullptr);
    // Projected without a mesh: the cast to a geometry object failed, and the decal only has its
    // duration left to run.
    EXPECT_EQ(waiting->mProjected, 1);
    EXPECT_EQ(waiting->mDecalMesh, nullptr);
    // Starts the clock at 1000. At 1400 the elapsed time equals the 400 ms of the class and the
    // decal still lives, as it ends only when the time is past that; 1401 is the first whole
    // millisecond to end it.
    mCatalogue->Update(1000.0f, nullptr);
    mCatalogue->Update(1400.0f, nullptr);
    EXPECT_TRUE(IsLive(waiting));
    mCatalogue->Update(1401.0f, nullptr);
    EXPECT_FALSE(IsLive(waiting));
}

// A class whose texture is no flip-book lasts 1000 ms, so the elapsed time divided by 1000 is f
// and the expected scale is 1 / f.
TEST_F(DecalTest, AGrowingDecalSpreadsFromTheCentreToItsProjectedSize) {
    DecalInstance* decal = Create(kGrowing, 0.0f, mRoom);
    ASSERT_NE(decal, nullptr);
    ASSERT_NE(decal->mDecalMesh, nullptr);
    const KvSubMesh& mesh = *decal->mDecalMesh->mSubMeshes[0];
    // Copied before any update, since Grow writes its results into the same mesh.
    std::vector<std::pair<float, float>> clipped;
    for (uint32_t k = 0; k < mesh.GetCornerCount(); ++k) {
        clipped.emplace_back(mesh.GetTexCoord(k, 0)[0], mesh.GetTexCoord(k, 0)[1]);
    }
    const struct {
        float mElapsed;
        float mScale;
    } cases[] = {
        // At f = 0.25 the texture covers a quarter of the size, at 0.5 half of it.
        {250.0f, 4.0f},
        {500.0f, 2.0f},
        {750.0f, 4.0f / 3.0f},
        // The end wraps to f = 0, whose endless factor draws the clipped size instead.
        {1000.0f, 1.0f},
    };
    // Sets the start to 0. Nothing grows yet, because an elapsed time of 0 is not past the delay.
    mCatalogue->Update(0.0f, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mElapsed);
        mCatalogue->Update(c.mElapsed, nullptr);
        ASSERT_TRUE(IsLive(decal));
        for (uint32_t k = 0; k < mesh.GetCornerCount(); ++k) {
            const float* uv = mesh.GetTexCoord(k, 0);
            ASSERT_TRUE(std::isfinite(uv[0]) && std::isfinite(uv[1]));
            // Measured against the clipped values and not the previous step. Had the steps built
            // on each other, the second would show a scale of 4 * 2 = 8 and not 2.
            EXPECT_NEAR(uv[0], (clipped[k].first - 0.5f) * c.mScale + 0.5f, 1e-4f);
            EXPECT_NEAR(uv[1], (clipped[k].second - 0.5f) * c.mScale + 0.5f, 1e-4f);
        }
    }
}

TEST_F(DecalTest, ASavedDecalIsPinnedAndLoadsWithItsMeshWithoutClippingAgain) {
    DecalInstance* decal = Create(kPermanentFlipBook, 0.0f, mRoom);
    ASSERT_NE(decal, nullptr);
    // The first update, so it makes 100 the start time that the record must hold.
    mCatalogue->Update(100.0f, nullptr);
    KvBinaryWriter out;
    mCatalogue->WriteInstances(out);

    KvBinaryWriter mesh;
    // The mesh is written on its own to get the bytes expected in the middle of the record,
    // whatever its format.
    decal->mDecalMesh->Write(mesh);
    TsBytes record;
    // What stands before the decal's own fields. The 6 is DecalInstance::kType, and the serial
    // comes from the decal because the test does not choose it.
    record.U32(1).U32(6).U32(kPermanentFlipBook).U8(0).U8(1).U32(decal->mSerial);
    // The first part of WriteFields: projected, position (1, 1, 0), direction (0, 0, -1), room 0
    // and the byte that announces the mesh.
    record.U8(1).F32(1.0f).F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(-1.0f).U32(0).U8(1);
    for (uint8_t b : mesh.Bytes()) {
        record.U8(b);
    }
    // The rest after the mesh: no delay, permanent, 400 ms, the two reserved words, the start at
    // 100 and four frames.
    record.F32(0.0f).U8(1).F32(400.0f).U32(0).U32(0).F32(100.0f).U32(4);
    ASSERT_GE(out.Size(), record.Bytes().size());
    // Only the beginning is compared, as the stream may go on after this record.
    EXPECT_EQ(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + record.Bytes().size()),
              record.Bytes());

    // The room's floor rises: a loaded decal keeps what it clipped.
    for (KvVector3& p : mRoom->mGeometry->mPositions) {
        // Clipping again would now give z = -1.5, so the -2 expected below proves that the mesh
        // came from the stream.
        p.z += 0.5f;
    }
    EffectManager loaded;
    ASSERT_TRUE(loaded.RegisterAll());
    loaded.LoadSharedResources();
    KvBinaryReader in(out.Data(), out.Size(), "save");
    ASSERT_TRUE(loaded.ReadInstances(in));
    EXPECT_EQ(in.Remaining(), 0u);
    KvBinaryWriter again;
    loaded.WriteInstances(again);
    // Compared before any update of the loaded catalogue, so that nothing but reading and
    // restoring lies between the two.
    EXPECT_EQ(again.Bytes(), out.Bytes());
    ASSERT_EQ(loaded.GetPool<DecalInstance>().GetLiveCount(), 1);
    auto* back = static_cast<DecalInstance*>(loaded.GetPool<DecalInstance>().GetLive().Begin());
    ASSERT_NE(back->mDecalMesh, nullptr);
    // The record holds only index 0; Restore turned it back into the room.
    EXPECT_EQ(back->mRoom, mRoom);
    // The start of 100 was loaded too, so 200 of 400 ms have passed, which gives frame 2. A clock
    // started anew would have left frame 0.
    loaded.Update(300.0f, nullptr);
    for (const KvVector3& p : back->mDecalMesh->mPositions) {
        EXPECT_FLOAT_EQ(p.z, -2.0f);
    }
    EXPECT_EQ(ShownFrame(*back), 2) << "it turns on from where it was";
    const auto* material = dynamic_cast<const KvLayeredMaterial*>(back->mDecalMesh->GetMaterial());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->FindLayer(KvRenderLayer::kBlend), mRenderer.GetBlendLayer(0, 5, 2))
        << "blended again, though the mesh's stream holds no layers";
}

} // namespace
