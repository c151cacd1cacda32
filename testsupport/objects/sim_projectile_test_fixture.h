/*
 * Launches projectiles into a built scene and steps them frame by frame, with the global display,
 * effects and data managers swapped for doubles while a test runs. SimProjectileTest holds the
 * doubles, the scene, the panes and the projectiles. Launch builds a creation message and
 * initializes a projectile from it; Step then moves the clock before updating that projectile.
 * Tests read the outcome from the doubles' logs and from the recorded detonation messages. Objects
 * are registered by raw pointer, while the fixture keeps ownership until its destructor.
 */
#pragma once

// Shared by the projectile's tests, on the common object fixture: a built scene, and doubles of
// the data, display and effects managers that record what the projectile asks of them.
// Projectiles are made from message 328 as the simulation manager's creation makes them.

#include <memory>
#include <string>
#include <vector>

#include "data/files/projectile_file.h"
#include "foundation/maths/rigid_body.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "objects/scenery/sim_glass.h"
#include "objects/weapons/sim_projectile.h"
#include "testsupport/objects/object_test_fixture.h"
#include "testsupport/world/portal_world.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_room.h"

// A model node that stands where it is put and has the box it is given.
class PrjTestNode final : public IKvNode {
public:
    explicit PrjTestNode(const KvBoundingBox& box) : mBox(box) {}
    KvVector3 GetLocalPosition() const override { return mPosition; }
    KvQuaternion GetLocalOrientation() const override { return mOrientation; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    void SetLocalTransform(const KvVector3& position, const KvQuaternion& orientation, float) override {
        mPosition = position;
        mOrientation = orientation;
    }
    // The box comes back exactly as given: it is not moved or turned by the node's transform, and
    // the call cannot fail.
    bool GetBoundingBox(KvBoundingBox& box) const override {
        box = mBox;
        return true;
    }

    KvBoundingBox mBox;
    KvVector3 mPosition;
    KvQuaternion mOrientation;
};

// Every model loads as a node of the box given, unless the test makes loads fail.
class PrjTestDisplay final : public OruDefaultDisplayMgr {
public:
    // Takes over the global pointer and keeps the old one for the destructor to put back. Two of
    // these alive at once must be destroyed in reverse order, or the global ends up pointing at a
    // dead double.
    PrjTestDisplay() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~PrjTestDisplay() { gIOruDisplayMgr = mPrevious; }
    PrjTestDisplay(const PrjTestDisplay&) = delete;
    PrjTestDisplay& operator=(const PrjTestDisplay&) = delete;

    bool ShowsModels() const override { return mShows; }
    IKvNode* LoadPobModel(const KvString& fileName) override {
        // Logged before the failure check, so refused loads are counted too. A null name is stored
        // as an empty string, because std::string cannot be built from a null pointer.
        mLoaded.push_back(fileName.Chars() ? fileName.Chars() : "");
        if (mFail || !mShows) {
            return nullptr;
        }
        // Each load makes its own node from the current mBox, so a later change to mBox affects
        // only later loads. Nodes are held by pointer, so addresses handed out stay valid as the
        // vector grows.
        mNodes.push_back(std::make_unique<PrjTestNode>(mBox));
        return mNodes.back().get();
    }
    // Only notes the release. The node lives as long as the display, so a test can still inspect
    // it or compare its address.
    void ReleaseModelNode(IKvNode* node) override { mReleased.push_back(node); }

    bool mShows = true;
    bool mFail = false;
    // 0.1 x 0.1 x 0.3: a radius of 0.05, half the middle extent.
    KvBoundingBox mBox{KvVector3(-0.15f, -0.05f, -0.05f), KvVector3(0.15f, 0.05f, 0.05f)};
    std::vector<std::string> mLoaded;
    std::vector<std::unique_ptr<PrjTestNode>> mNodes;
    std::vector<IKvNode*> mReleased;

private:
    IOruDisplayMgr* mPrevious;
};

// Records the model and effect calls in order; the effects it hands out are tokens of its own.
class PrjTestEffects final : public OruDefaultEffectsMgr {
public:
    PrjTestEffects() : mPrevious(gIOruEffectsMgr) { gIOruEffectsMgr = this; }
    ~PrjTestEffects() { gIOruEffectsMgr = mPrevious; }
    PrjTestEffects(const PrjTestEffects&) = delete;
    PrjTestEffects& operator=(const PrjTestEffects&) = delete;

    // One effect creation: mLinked is true for CreateProjectileLight and false for
    // CreateParticleEffect, whose point and direction go in mFirst and mSecond.
    struct Made {
        bool mLinked;
        int32_t mKind;
        KvVector3 mFirst;
        KvVector3 mSecond;
        std::vector<float> mValues;
    };

    void AssignOwnerIds(IKvNode*) override { mCalls.push_back("AssignOwnerIds"); }
    void RegisterOwnerTree(IKvNode*) override { mCalls.push_back("RegisterOwnerTree"); }
    void UnregisterOwnerTree(IKvNode*) override { mCalls.push_back("UnregisterOwnerTree"); }
    void DestroyTreeInstances(IKvNode*) override { mCalls.push_back("DestroyTreeInstances"); }
    EffectInstance* CreateParticleEffect(const KvVector3& point, const KvVector3& direction, int32_t kind,
                                         IKvNode*, KvRenderRoom*, const float values[9]) override {
        mCalls.push_back("CreateParticleEffect");
        // Copies the nine floats, since the caller's array need not outlive the call. The entry
        // must go in before Token(), which picks its address from the size of mMade.
        mMade.push_back({false, kind, point, direction, std::vector<float>(values, values + 9)});
        return Token();
    }
    EffectInstance* CreateProjectileLight(const KvVector3& first, const KvVector3& second, int32_t kind,
                                          IKvNode*, IKvNode*, KvRenderRoom*, const float values[9]) override {
        mCalls.push_back("CreateProjectileLight");
        mMade.push_back({true, kind, first, second, std::vector<float>(values, values + 9)});
        return Token();
    }
    // mMade keeps its entry, so its size counts effects created, not effects still alive.
    void DestroyEffect(EffectInstance*, IKvNode*) override { mCalls.push_back("DestroyEffect"); }
    void SetEffectRoom(EffectInstance*, KvRenderRoom*) override { mCalls.push_back("SetEffectRoom"); }
    void StartEffect(EffectInstance*, int32_t value) override {
        // The value becomes part of the entry, so a start with 2 reads "StartEffect 2".
        mCalls.push_back("StartEffect " + std::to_string(value));
    }
    void WriteNodeEffectState(KvBinaryWriter& out, IKvNode*) override { out.WriteU32(0xEFFEC7u); }
    void ReadNodeEffectState(KvBinaryReader& in, IKvNode*) override {
        // Expects the marker word that WriteNodeEffectState puts out. If the reader is out of step
        // with the writer, another word turns up here and the read is marked as failed.
        if (in.ReadU32() != 0xEFFEC7u) {
            in.SetFailed();
        }
    }

    std::vector<std::string> mCalls;
    std::vector<Made> mMade;

private:
    // Gives an address for identity only; there is no EffectInstance behind it, so it must not be
    // dereferenced. The first effect gets slot 1, the eighth slot 0, and the ninth shares slot 1
    // with the first.
    EffectInstance* Token() { return reinterpret_cast<EffectInstance*>(&mTokens[mMade.size() % 8]); }

    char mTokens[8] = {};
    IOruEffectsMgr* mPrevious;
};

// Projectile records by data id: 0 "frag.prj" (Type 0, bounces, 3 s fuse), 1 "grenade.prj" (Type 2,
// goes off on impact), 2 "rocket.prj" (Type 1, goes off on impact).
class PrjTestData final : public OruDefaultDataMgr {
public:
    PrjTestData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        const struct {
            const char* name;
            int32_t type;
            uint8_t impact;
            float delay;
        } records[] = {{"frag.prj", 0, 0, 3.0f}, {"grenade.prj", 2, 1, 0.0f}, {"rocket.prj", 1, 1, 0.0f}};
        // A record's place in the table becomes its data id, so reordering the rows changes what
        // each id launches.
        for (const auto& r : records) {
            auto record = std::make_unique<ProjectileFile>();
            record->mFileName = KvFileName(r.name);
            record->mType = r.type;
            record->mDetonateOnImpact = r.impact;
            record->mDelayTime = r.delay;
            record->mWeight = 0.4f;
            record->mModelFileName = KvFileName("round.kvm");
            mRecords.push_back(std::move(record));
        }
    }
    ~PrjTestData() { gIOruDataMgr = mPrevious; }
    PrjTestData(const PrjTestData&) = delete;
    PrjTestData& operator=(const PrjTestData&) = delete;

    ProjectileFile* GetProjectile(uint16_t id) const override {
        // An id past the last record gives null, so with these three records id 3 finds nothing.
        return id < mRecords.size() ? mRecords[id].get() : nullptr;
    }
    ProjectileFile* GetProjectileByName(const KvString& name) const override {
        const uint16_t id = FindProjectileIndex(name);
        // The not-found id must be caught here, since the vector is indexed without a bounds
        // check.
        return id == kNoId ? nullptr : mRecords[id].get();
    }
    uint16_t FindProjectileIndex(const KvString& name) const override {
        for (size_t i = 0; i < mRecords.size(); ++i) {
            if (KvString(mRecords[i]->mFileName) == name) {
                return static_cast<uint16_t>(i);
            }
        }
        return kNoId;
    }

    std::vector<std::unique_ptr<ProjectileFile>> mRecords;

private:
    IOruDataMgr* mPrevious;
};

class SimProjectileTest : public ObjTestFixture {
protected:
    static constexpr int32_t kProjectileId = 40;
    static constexpr int32_t kLauncherId = 41;
    static constexpr float kFrameSeconds = 0.02f;

    // Rigid body settings are reset here and again in the destructor, so a test that changes them
    // neither inherits nor leaves altered values.
    explicit SimProjectileTest(const TsMapScene& scene = TsWallWithWindowScene()) : mScene(scene, true) {
        ResetRigidBodySettings();
    }
    ~SimProjectileTest() override {
        // Projectiles go first, then panes, while the scene and the manager doubles still exist.
        mProjectiles.clear();
        mPanes.clear();
        ResetRigidBodySettings();
    }

    // Message 328 as the simulation manager builds it, launched now.
    static KvGameMessage* LaunchMessage(uint16_t dataId, const KvVector3& p, const KvVector3& v,
                                        uint16_t room) {
        // Parameters are positional, so the order of the Add calls must match what
        // SimProjectile::Initialize reads. The caller owns the returned message and must call
        // RemoveRef.
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitProjectile);
        init->AddStr("Projectile40");
        init->AddUShort(dataId);
        init->AddFloat3(p.x, p.y, p.z);
        init->AddFloat3(v.x, v.y, v.z);
        init->AddFloat(gKvClock->GetGameTime());
        init->AddFloat(0.7f);
        init->AddLong(kLauncherId);
        init->AddUShort(room);
        return init;
    }
    SimProjectile& Launch(uint16_t dataId, const KvVector3& p, const KvVector3& v, uint16_t room = 0) {
        auto projectile = std::make_unique<SimProjectile>();
        // Ids count up from kProjectileId by the number already launched, so the first is 40.
        projectile->SetId(kProjectileId + static_cast<int32_t>(mProjectiles.size()));
        projectile->SetOwner(0);
        projectile->RegisterHandlers();
        KvGameMessage* init = LaunchMessage(dataId, p, v, room);
        projectile->Initialize(init);
        init->RemoveRef();
        mObjects.Add(projectile->GetId(), projectile.get());
        mProjectiles.push_back(std::move(projectile));
        // The reference stays good after further launches, because the vector moves only the
        // owning pointers.
        return *mProjectiles.back();
    }
    // A pane standing in the room as a box from (x - 0.02, y0, z0) to (x + 0.02, y1, z1).
    SimGlass& Pane(float x, float y0, float y1, float z0, float z1, float hitPoints, int32_t room = 0) {
        // The pane is set up field by field, with no creation message.
        auto pane = std::make_unique<SimGlass>();
        pane->SetId(60 + static_cast<int32_t>(mPanes.size()));
        pane->SetOwner(0);
        pane->EnsureStates();
        pane->mHitPoints = hitPoints;
        pane->mPenetrationResistance = 10.0f;
        pane->mCollision3DKind = kCollisionBox;
        // Only x is relative to the pane's position; y and z are already room coordinates. Pane(5,
        // 1, 3, 0, 2, ...) therefore fills x 4.98 to 5.02, y 1 to 3 and z 0 to 2.
        pane->mBox = KvBoundingBox(KvVector3(-0.02f, y0, z0), KvVector3(0.02f, y1, z1));
        pane->mWorldPosition = KvVector3(x, 0.0f, 0.0f);
        pane->mTransformDirty = 0;
        pane->mNodeDirty = 0;
        pane->SetRoom(&mScene.Room(room));
        // Comes after the box, position and room are set, as linking depends on where the pane
        // stands. The qualified name calls the base version even if a derived class overrides it.
        pane->KvSimController::RelinkToVoxels();
        mObjects.Add(pane->GetId(), pane.get());
        mPanes.push_back(std::move(pane));
        return *mPanes.back();
    }
    // One frame of `seconds` on the game clock, then the projectile's update.
    void Step(SimProjectile& projectile, float seconds = kFrameSeconds) {
        // Adding a half rounds to the nearest millisecond instead of cutting down: 0.02 s gives
        // 20.5, which becomes 20. The whole time is passed as one frame, not split at
        // KvClock::kMaxFrameMs.
        mTime.AdvanceMs(static_cast<uint64_t>(seconds * 1000.0f + 0.5f));
        mClock.Update();
        projectile.Update();
    }
    // The hit ids of the 406s recorded, in order.
    std::vector<int32_t> DetonationHits() const {
        std::vector<int32_t> hits;
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_ProjectileDetonation)) {
            // One entry per message, so a projectile that reported twice shows up twice, and an
            // empty result means no detonation was sent.
            hits.push_back(m->Param(2)->GetLong());
        }
        return hits;
    }

    // Declaration order matters: the manager doubles are installed before the scene is built, and
    // mPortalWorld needs mScene already constructed.
    PrjTestDisplay mDisplay;
    PrjTestEffects mEffects;
    PrjTestData mData;
    TsBuiltScene mScene;
    TsPortalWorld mPortalWorld{mScene.Scene()};
    std::vector<std::unique_ptr<SimGlass>> mPanes;
    std::vector<std::unique_ptr<SimProjectile>> mProjectiles;
};
