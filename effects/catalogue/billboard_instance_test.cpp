/*
 * Runs billboards through a real EffectManager over a recording renderer and fake textures. The
 * fixture sets up the textures and the model before it loads the catalogue, because the classes
 * take their frames and timing at loading. Tests then drive time by hand: a first Update starts a
 * billboard's clock and a later one, past the delay, shows it. Between those calls they move or
 * remove owners, release a neighbour or save and reload.
 */
#include "effects/catalogue/billboard_instance.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "effects/catalogue/effect_manager.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/objects/billboard_node.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// These are positions in the class list: 0 is white.kvb, 1 is billboard_effect2.kvb, which the
// fixture refuses to load, and 7 is billboard_effect8.kvb, which gets the flip-book.
constexpr uint32_t kWhiteClass = 0;
constexpr uint32_t kMissingClass = 1;
constexpr uint32_t kFlipBookClass = 7;

// A catalogue over fake textures where class 7's texture is a flip-book of four frames over
// 400 ms, and the billboard's model is a flat box the model cache already holds.
class BillboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mRenderer.Create(nullptr, 0);
        TsFakeTextureMgr* textures = mRenderer.UseFakeTextures();
        KvTextureProperties flipBook;
        flipBook.mFlipBook = 1;
        // Given in seconds, while an effect's duration is in milliseconds: 0.4 becomes the 400 the
        // tests expect.
        flipBook.mFrameTime = 0.4f;
        flipBook.mFrameNames = {KvString("bb8_a.kvb"), KvString("bb8_b.kvb"), KvString("bb8_c.kvb"),
                                KvString("bb8_d.kvb")};
        // Both factors differ from the instance's defaults of 2 and 3, so a billboard showing 5
        // and 2 must have taken them from the texture.
        flipBook.mSrcBlend = 5;
        flipBook.mDestBlend = 2;
        textures->mProperties["billboard_effect8.kvb"] = flipBook;
        textures->mRefuse = {"billboard_effect2.kvb"};
        // Start reaches the model cache through this global, so it has to be set before a
        // billboard shows.
        gKvRenderer = &mRenderer;
        KvGeometryObject* sphere = mRenderer.GetModelCache()->CreateGeometry();
        // The name has to equal BillboardInstance::kModelFile, as Start asks the cache for the
        // model by it.
        sphere->mName = "sphere_billboard.qob";
        sphere->BuildBox(0.5f, 0.5f, 0.01f);
        ASSERT_TRUE(mRenderer.GetModelCache()->RegisterModel(sphere));
        mCatalogue = std::make_unique<EffectManager>();
        ASSERT_TRUE(mCatalogue->RegisterAll());
        // Fills the animations that Create copies from, so the texture properties and the refusal
        // have to be in place by now.
        mCatalogue->LoadSharedResources();
    }

    void TearDown() override {
        // The catalogue goes first, so the nodes its billboards still own are deleted while the
        // renderer is set.
        mCatalogue.reset();
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }

    BillboardInstance* Create(uint32_t classIndex, float delay, IKvNode* owner = nullptr,
                              KvVector3 position = KvVector3()) {
        BillboardArgs args;
        args.mPosition = position;
        args.mOwner = owner;
        args.mDelay = delay;
        args.mScale = 0.5f;
        return static_cast<BillboardInstance*>(mCatalogue->CreateBillboard(classIndex, args));
    }

    bool IsLive(const BillboardInstance* instance) {
        return mCatalogue->GetPool<BillboardInstance>().IsLive(instance);
    }

    // The frame the billboard's material shows, -1 for none of its frames.
    static int ShownFrame(const BillboardInstance& billboard) {
        // A frame sits in the material as the layer of its own type, so comparing that layer's
        // pointer with each frame tells which one is shown.
        const auto* material = dynamic_cast<const KvLayeredMaterial*>(billboard.mNode->GetMaterial());
        for (size_t k = 0; material && k < billboard.mFrames.size(); ++k) {
            if (billboard.mFrames[k] &&
                material->FindLayer(billboard.mFrames[k]->mType) == billboard.mFrames[k]) {
                return static_cast<int>(k);
            }
        }
        return -1;
    }

    TsRecordingRenderer mRenderer;
    std::unique_ptr<EffectManager> mCatalogue;
};

// The flip-book timing of billboards is in the table of every family (effect_flip_book_test.cpp).

TEST_F(BillboardTest, AClassTakesItsFramesTimingAndBlendingFromItsTexture) {
    // No Update follows: all the values checked here are already set by Begin.
    BillboardInstance* flipBook = Create(kFlipBookClass, 0.0f);
    EXPECT_EQ(flipBook->mFrameCount, 4u);
    EXPECT_FLOAT_EQ(flipBook->mDuration, 400.0f);
    EXPECT_EQ(flipBook->mBlendSource, 5u);
    EXPECT_EQ(flipBook->mBlendDestination, 2u);
    EXPECT_EQ(flipBook->mEnabled, 0) << "billboards are not saved unless enabled";
    for (KvRenderLayer* frame : flipBook->mFrames) {
        EXPECT_NE(frame, nullptr);
    }
    EXPECT_NE(flipBook->mFrames[0], flipBook->mFrames[1]);
    BillboardInstance* plain = Create(kWhiteClass, 0.0f);
    EXPECT_EQ(plain->mFrameCount, 1u);
    // No properties are set for white.kvb, so the class has a single frame and lasts 1000 ms.
    EXPECT_FLOAT_EQ(plain->mDuration, 1000.0f);
}

TEST_F(BillboardTest, AClassWhoseTextureIsMissingEndsItsBillboardsWithoutDrawing) {
    TsLogCapture log;
    // A second catalogue is loaded because the fixture's own was loaded before the log capture
    // began.
    EffectManager catalogue;
    ASSERT_TRUE(catalogue.RegisterAll());
    catalogue.LoadSharedResources();
    int lines = 0;
    for (const std::string& line : log.Messages()) {
        lines += line.find("billboard_effect2.kvb") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 1) << log.Text();

    BillboardInstance* billboard = Create(kMissingClass, 0.0f);
    EXPECT_EQ(billboard->mFrameCount, 0u);
    // The first Update sets the start time to 100, so the elapsed time is 0. That does not exceed
    // the delay of 0, and the billboard is still waiting.
    mCatalogue->Update(100.0f, nullptr);
    EXPECT_TRUE(IsLive(billboard));
    // One millisecond later the delay is over, and with no frames to show the billboard is
    // released.
    mCatalogue->Update(101.0f, nullptr);
    EXPECT_FALSE(IsLive(billboard));
    // With no frames, and even with no duration, the index is 0. The caller must still check for
    // empty frames, since 0 is no valid index then.
    EXPECT_EQ(EffectFlipBookFrame(10.0f, 0.0f, 0), 0u);
    EXPECT_EQ(EffectFlipBookFrame(10.0f, 100.0f, 0), 0u);
}

TEST_F(BillboardTest, AnOwnersPlacementIsTakenWhenTheBillboardShowsAndNeverAgain) {
    KvNode owner;
    owner.mEffectOwnerId = 7;
    owner.SetLocalPosition(KvVector3(10.0f, 0.0f, 0.0f));
    owner.SetLocalScale(2.0f);
    owner.UpdateTransform();
    // Without this Begin could not find the owner by id 7 and would fix the position at once,
    // where the owner stands at creation.
    mCatalogue->AddOwner(&owner);

    BillboardInstance* billboard = Create(kWhiteClass, 50.0f, &owner, KvVector3(0.0f, 1.0f, 0.0f));
    // Starts the clock at 0, so the Update at 60 is past the delay of 50.
    mCatalogue->Update(0.0f, nullptr);
    // Moved while the billboard waits: where it stands when the delay ends counts.
    owner.SetLocalPosition(KvVector3(20.0f, 0.0f, 0.0f));
    owner.UpdateTransform();
    mCatalogue->Update(60.0f, nullptr);
    ASSERT_NE(billboard->mNode, nullptr);
    // The offset (0, 1, 0) is doubled by the owner's scale to (0, 2, 0), and the owner's new place
    // adds 20 on x.
    EXPECT_EQ(billboard->mNode->GetWorldPosition(), KvVector3(20.0f, 2.0f, 0.0f));

    owner.SetLocalPosition(KvVector3(90.0f, 0.0f, 0.0f));
    owner.UpdateTransform();
    mCatalogue->Update(70.0f, nullptr);
    // Start dropped the owner id after using it, so the move to 90 has no effect.
    EXPECT_EQ(billboard->mNode->GetWorldPosition(), KvVector3(20.0f, 2.0f, 0.0f));
    // The owner lives on the stack and ends before the fixture's catalogue, so it has to be taken
    // out first.
    mCatalogue->RemoveOwner(&owner);
}

TEST_F(BillboardTest, AnOwnerThatGoesBeforeTheBillboardShowsLeavesItAtTheOffset) {
    KvBillboardNode* kept = nullptr;
    {
        auto owner = std::make_unique<KvNode>();
        owner->mEffectOwnerId = 8;
        owner->SetLocalPosition(KvVector3(10.0f, 0.0f, 0.0f));
        owner->UpdateTransform();
        mCatalogue->AddOwner(owner.get());
        BillboardInstance* billboard = Create(kWhiteClass, 50.0f, owner.get(), KvVector3(1.0f, 2.0f, 3.0f));
        mCatalogue->Update(0.0f, nullptr);
        // The owner leaves the catalogue before it is deleted, so the next lookup of id 8 finds
        // nothing and not a dangling pointer.
        mCatalogue->RemoveOwner(owner.get());
        owner.reset();
        // Update drops the id it can no longer find and then shows the billboard, so mPosition is
        // used unchanged as a world position.
        mCatalogue->Update(60.0f, nullptr);
        // The node stays valid after this block: no later Update runs, so the billboard is not
        // released before the check.
        kept = billboard->mNode;
    }
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetWorldPosition(), KvVector3(1.0f, 2.0f, 3.0f));

    // An owner the catalogue cannot find by id is taken where it stands at once.
    KvNode stranger;
    stranger.SetLocalPosition(KvVector3(5.0f, 0.0f, 0.0f));
    stranger.UpdateTransform();
    BillboardInstance* billboard = Create(kWhiteClass, 0.0f, &stranger, KvVector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(billboard->mOwnerId, kNoEffectOwner);
    // The sum 5 + 1 is there right after the creation, before any Update.
    EXPECT_EQ(billboard->mPosition, KvVector3(6.0f, 0.0f, 0.0f));
}

TEST_F(BillboardTest, TwoBillboardsShownTogetherEachHaveTheirOwnModel) {
    BillboardInstance* first = Create(kWhiteClass, 0.0f);
    BillboardInstance* second = Create(kWhiteClass, 0.0f);
    mCatalogue->Update(0.0f, nullptr);
    // At 0 the clocks only started; at 10 both are past their delay of 0 and build their nodes.
    mCatalogue->Update(10.0f, nullptr);
    ASSERT_NE(first->mNode, nullptr);
    ASSERT_NE(second->mNode, nullptr);
    auto* firstModel = dynamic_cast<KvGeometryObject*>(first->mNode->GetChild(0));
    auto* secondModel = dynamic_cast<KvGeometryObject*>(second->mNode->GetChild(0));
    ASSERT_NE(firstModel, nullptr);
    ASSERT_NE(secondModel, nullptr);
    EXPECT_NE(firstModel, secondModel);
    // Turned to stand up in front of the camera, each on its own copy.
    EXPECT_NEAR(firstModel->mLocalRotation(1, 2), -1.0f, 1e-6f);
    // Element (1, 2) holds the sine of the quarter turn, which is -1.
    EXPECT_NEAR(secondModel->mLocalRotation(1, 2), -1.0f, 1e-6f);
    EXPECT_TRUE(first->mNode->mSorted);

    // Clearing the first billboard deletes its node. The second one's model must keep its sub-mesh
    // and its place in the cache, and still be the child of its node after another Update.
    mCatalogue->GetPool<BillboardInstance>().Release(first);
    EXPECT_EQ(secondModel->GetSubMeshCount(), 1u);
    EXPECT_TRUE(mRenderer.GetModelCache()->Owns(secondModel));
    mCatalogue->Update(20.0f, nullptr);
    EXPECT_EQ(second->mNode->GetChild(0), secondModel);
}

TEST_F(BillboardTest, AnEnabledBillboardIsSavedAndReadBackWithItsNodeAndFrames) {
    BillboardInstance* billboard = Create(kFlipBookClass, 0.0f, nullptr, KvVector3(1.0f, 2.0f, 3.0f));
    // Begin leaves a billboard disabled, and a disabled one would not be in the save.
    billboard->SetEnabled(1);
    mCatalogue->Update(0.0f, nullptr);
    // At 150 of 400 ms the billboard is showing, so the record carries the node's own stream as
    // well.
    mCatalogue->Update(150.0f, nullptr);
    KvBinaryWriter out;
    mCatalogue->WriteInstances(out);
    const std::vector<uint8_t> bytes = out.Take();
    // Empties the pool, so the one live billboard counted below can only come from the record.
    mCatalogue->ReleaseAllInstances(false);

    // The reader is given a pointer into bytes, so the vector is kept as a local for as long as it
    // reads.
    KvBinaryReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(mCatalogue->ReadInstances(in));
    const EffectLiveList& live = mCatalogue->GetPool<BillboardInstance>().GetLive();
    ASSERT_EQ(live.GetCount(), 1);
    auto* read = static_cast<BillboardInstance*>(live.Begin());
    EXPECT_EQ(read->mStarted, 1);
    ASSERT_NE(read->mNode, nullptr);
    EXPECT_EQ(read->mPosition, KvVector3(1.0f, 2.0f, 3.0f));
    // The time of the first Update was saved, so the flip-book goes on from there and does not
    // start over.
    EXPECT_FLOAT_EQ(read->mStartTime, 0.0f);
    // The record holds no frames; Restore fills them in from class 7's animation.
    EXPECT_EQ(read->mFrames.size(), 4u);
    EXPECT_NE(read->mFrames[3], nullptr);
}

} // namespace
