/*
 * Lets tests fire shots and send noise messages in a small house-and-yard scene and see who heard
 * them. TsNoiseTest first brings the simulation into a running mission with the base fixture's
 * managers, then swaps in its own data, state, effects and recipient groups and builds the scene.
 * Make puts bodies into rooms and registers them with the simulation; Noises reads their awareness
 * queues, and the bodies, data and effects keep notes of their own. TearDown takes bodies, graph
 * and scene apart in that order before the base fixture destroys the simulation.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "simulation/awareness/awareness_mgr.h"
#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/simulation/mission_test_fixture.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/placed_node.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_room.h"

// A soldier, gun or door of the house-and-yard scene, with ears, a weapon whose shot has a
// sound, and a tracer on every cartridge.
class TsNoiseBody final : public OruSimController {
public:
    // The scene node is the body's own member, so the pointer lives as long as the body; a copied
    // body would point at the node of the original.
    TsNoiseBody() : OruSimController(KvString("noise body")) { mSceneNode = &mNode; }

    bool IsHuman() const override { return mHuman; }
    int32_t GetCompanyIndex() const override { return mCompany; }
    bool IsListening() const override { return mListening; }
    void ReceiveNoise(float level) override { mHeard.push_back(level); }
    bool CanFireItem(int32_t index) const override { return index == 0; }
    // Ignores the item index and adds a fixed offset: by default a body at (3, 3, 0) fires from
    // (3, 3, 1).
    KvVector3 GetMuzzlePosition(int32_t) override { return GetWorldPosition() + mMuzzleOffset; }
    KvVector3 GetViewOffset() const override { return mViewOffset; }
    // Counts the shot and names its sound; the supply never runs out. mSound carries a folder
    // while TsNoiseData knows bare file names, and its mAsked shows the form in which the name
    // arrived.
    KvString ExpendCartridge(int32_t) override {
        ++mSpent;
        return KvString(mSound.c_str());
    }
    void DrawShotTracer(int32_t index, const KvVector3& direction) override {
        // Hands the tracer to the simulation manager, with this body as its source. Without a
        // manager the shot simply leaves no tracer.
        if (gOruSimulationMgr) {
            gOruSimulationMgr->SpawnTracerEffect(mRoom, GetMuzzlePosition(index), direction, this);
        }
    }
    bool IsDoor() const override { return mDoor; }
    // mClosed is true by default, so mDoor has to be tested too; otherwise a soldier would count
    // as a closed door.
    bool IsDoorClosed() const override { return mDoor && mClosed; }
    bool IsInSimulation() const override { return mInSimulation; }

    void Place(KvSimRoom& room, const KvVector3& p) {
        // The node moves and the transform is marked before SetRoom, so the body enters the room
        // with its new position. The caller must pick a room that contains `p`, as nothing here
        // checks it.
        mNode.mPosition = p;
        MarkTransformDirty();
        SetRoom(&room);
    }

    TsPlacedNode mNode;
    bool mHuman = true;
    int32_t mCompany = 0;
    bool mListening = true;
    bool mDoor = false;
    bool mClosed = true;
    bool mInSimulation = false;
    KvVector3 mMuzzleOffset{0.0f, 0.0f, 1.0f};
    KvVector3 mViewOffset;
    std::string mSound = "sounds\\gun.wav";
    int32_t mSpent = 0;
    std::vector<float> mHeard;
};

// The volume entries of the shots' sounds: "gun.wav" is heard within 15 and not attenuated
// within 2; "quiet.wav" is never heard.
class TsNoiseData final : public OruDefaultDataMgr {
public:
    TsNoiseData() {
        mGun.mMinDistance = 2.0f;
        mGun.mMaxDistance = 15.0f;
        mQuiet.mMaxDistance = 0.0f;
    }
    const SoundVolEntry& GetSoundVolume(const KvString& name) const override {
        // Notes the name before matching it, so unknown names appear in mAsked as well; those get
        // the default manager's entry.
        mAsked.push_back(name.Chars() ? name.Chars() : "");
        if (name.EqualsChars("gun.wav")) {
            return mGun;
        }
        return name.EqualsChars("quiet.wav") ? mQuiet : OruDefaultDataMgr::GetSoundVolume(name);
    }
    SoundVolEntry mGun;
    SoundVolEntry mQuiet;
    mutable std::vector<std::string> mAsked;
};

class TsNoiseEffects final : public IOruEffectsMgr {
public:
    struct Line {
        KvVector3 mBegin;
        KvVector3 mEnd;
        float mColour[4] = {};
        float mWidth = 0.0f;
        float mLength = 0.0f;
    };
    void CreateLineEffect(const KvVector3& begin, const KvVector3& end, const float colour[4], float width,
                          float length) override {
        // Copies the points and the four colour values, so a line stays readable after the
        // caller's array is gone. `colour` must hold at least four floats.
        mLines.push_back({begin, end, {colour[0], colour[1], colour[2], colour[3]}, width, length});
    }
    std::vector<Line> mLines;
};

// A mission in progress whose major state the test sets; the server is slot 0.
class TsNoiseState final : public OruDefaultStateMgr {
public:
    uint8_t GetLevel3() const override { return mLevel3; }
    uint8_t GetLevel2() const override { return 2; }
    bool IsMultiplayer() const override { return true; }
    uint32_t GetObservedObjectId() const override { return mObserved; }
    uint8_t mLevel3 = 6;
    uint32_t mObserved = 0xFFFFFFFFu;
};

class TsNoiseGroups final : public IKvRecipientGroups {
public:
    int8_t GetLocalPlayerSlot() const override { return mLocal; }
    int8_t GetGroupOwner(uint8_t) const override { return 0; }
    uint64_t GetGroupMask(uint8_t, uint8_t mode) const override {
        // Mode 0 reaches the local slot alone; other modes give 0xF, the four lowest slots,
        // whichever group is asked for.
        return mode == 0 ? KvSlotBit(mLocal) : uint64_t{0xF};
    }
    // Agrees with GetGroupOwner, which names slot 0: setting mLocal to 1 makes this machine one
    // that owns no group.
    bool OwnsGroup(uint8_t) const override { return mLocal == 0; }
    int8_t mLocal = 0;
};

// The house (room 0, 6 by 6, its front door at x 6) and the yard beyond it (room 1, to x 20),
// with the room graph built over them.
class TsNoiseTest : public TsMissionLoadTest {
protected:
    static constexpr uint16_t kBodyClass = 57;

    void SetUp() override {
        TsMissionLoadTest::SetUp();
        mPreviousFactory = gKvObjectFactory;
        gKvObjectFactory = &mFactory;
        mFactory.Register(kBodyClass, &TsNoiseTest::CreateBody);
        mSim->ResetMission(false);
        // The mission's map counts as loaded, so the per-frame members run.
        KvGameMessage* ready = KvGameMessage::Create(kMsgID_AddSlot62);
        // Goes straight to the simulation manager, not through mMessages, so no other handler sees
        // it.
        mSim->ProcessMessage(ready);
        ready->RemoveRef();
        // Swapped only now, because the reset above still runs on the base fixture's data and
        // state. From here gIOruDataMgr no longer leads to mData. The base TearDown puts these
        // three globals back.
        gIOruDataMgr = &mNoiseData;
        gIOruStateMgr = &mNoiseState;
        gIOruEffectsMgr = &mNoiseEffects;
        mNoiseEffects.mLines.clear();
        mPreviousSim = gOruSimulationMgr;
        gOruSimulationMgr = mSim.get();
        mPreviousGroups = gKvRecipientGroups;
        gKvRecipientGroups = &mGroups;
        mPreviousPortalInfo = gIKvPortalControllerInfo;
        gIKvPortalControllerInfo = &OruSimPortalControllerInfo::Instance();
        // Built once the portal controller info is in place, and kept until TearDown has detached
        // the bodies.
        mScene = std::make_unique<TsBuiltScene>(TsIndoorOutdoorDoorScene(), true);
        KvGameMessage* on = KvGameMessage::Create(kMsgID_SetReplication);
        on->AddBool(true);
        // Turns replication on through the normal message path; the Clear after it keeps this
        // message out of the test's records.
        Post(on);
        mMessages.Clear();
    }
    void TearDown() override {
        for (TsNoiseBody* body : mBodies) {
            // Bodies leave their rooms and the simulation while both still exist; otherwise they
            // would keep pointers to rooms that mScene.reset() destroys.
            body->SetRoom(nullptr);
            mSim->RemoveController(body);
        }
        // The graph was made from the scene's rooms, so it is released before them. It belongs to
        // the simulation, so this must also come before the base TearDown.
        mSim->GetAwarenessMgr()->GetRoomGraph().Release();
        mBodies.clear();
        mScene.reset();
        gIKvPortalControllerInfo = mPreviousPortalInfo;
        gKvRecipientGroups = mPreviousGroups;
        gOruSimulationMgr = mPreviousSim;
        TsMissionLoadTest::TearDown();
        // The test's factory stays installed until the base TearDown has destroyed the simulation
        // and its objects.
        gKvObjectFactory = mPreviousFactory;
    }
    static KvObject* CreateBody() { return static_cast<KvGameObject*>(new TsNoiseBody()); }

    TsNoiseBody* Make(int32_t id, int32_t room, const KvVector3& p, int32_t company = 0, int8_t owner = 0) {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        auto* body = dynamic_cast<TsNoiseBody*>(objects->CreateObjectRecord(kBodyClass, id, owner));
        // Room, position and company are set before AddController, so the simulation never sees a
        // half-placed body. mBodies takes a plain pointer for Noises and TearDown and does not own
        // the body.
        body->Place(mScene->Room(room), p);
        body->mCompany = company;
        mSim->AddController(body);
        mBodies.push_back(body);
        return body;
    }
    KvRoomGraph& Graph() { return mSim->GetAwarenessMgr()->GetRoomGraph(); }
    void BuildGraph() { Graph().Build(*gKvSimScene); }
    // Relies on the front door being the first portal listed in room 0.
    KvSimPortal* FrontDoor() { return mScene->Room(0).mPortals[0]; }
    struct HeardNoise {
        const OruSimController* mListener = nullptr;
        const AwarenessRecord* mRecord = nullptr;
    };
    // The named-sound noises in the bodies' queues, body by body, oldest first.
    std::vector<HeardNoise> Noises() const {
        std::vector<HeardNoise> out;
        for (const TsNoiseBody* body : mBodies) {
            const AwarenessList* list = mSim->GetAwarenessMgr()->GetList(body);
            // A body without a list is skipped through the null head. Records of other stimulus
            // types stay in the queue and are not returned; two bodies that each heard one shot
            // give two entries, in the order they were made.
            for (const AwarenessRecord* r = list ? list->GetNoiseHead() : nullptr; r; r = r->nextNoise) {
                if (r->GetStimulusType() == 5) {
                    out.push_back({body, r});
                }
            }
        }
        return out;
    }
    void PostFrom(KvGameMessage* message, int8_t sender) {
        // Unlike Post, this addresses the local slot alone and marks the message as coming from
        // the network when the sender is another slot: with mLocal 0, sender 2 is remote and
        // sender 0 is not. Set mLocal before the call.
        message->SetFromNetwork(sender != mGroups.mLocal);
        message->SetSender(sender);
        message->SetRecipients(KvSlotBit(mGroups.mLocal));
        mMessages.Post(message, 0);
        message->RemoveRef();
    }

    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
    TsNoiseData mNoiseData;
    TsNoiseState mNoiseState;
    TsNoiseEffects mNoiseEffects;
    TsNoiseGroups mGroups;
    TsFakeSoundMgr mSound;
    OruSimulationMgr* mPreviousSim = nullptr;
    IKvRecipientGroups* mPreviousGroups = nullptr;
    IKvPortalControllerInfo* mPreviousPortalInfo = nullptr;
    std::unique_ptr<TsBuiltScene> mScene;
    std::vector<TsNoiseBody*> mBodies;
};
