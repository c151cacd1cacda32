/*
 * Lets breakable objects run against doubles that replace the global managers while a test lasts.
 * Each manager double stores the previous global pointer when constructed, installs itself, and
 * puts the pointer back when destroyed. A test prepares nodes and the doubles' public fields,
 * calls Make to build an object through its init message, moves time with SetTime, and then reads
 * the doubles' lists or the recorded messages. ApplyReports feeds the recorded destruction
 * messages back into an object, since recording alone does not apply them.
 */
#pragma once

// Shared by the breakable scenery's tests, on the common object fixture: the one-room scene "box"
// (a 10 x 10 floor at z 0) and doubles of the display, effects and script managers that record
// what the object asks of them. Objects are made from message 333 as the map makes them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/files/gun_file.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "objects/scenery/sim_dynamic.h"
#include "testsupport/objects/object_test_fixture.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/render/world_interface.h"

// A model node with a name, property lines, a box and the flags the object sets on it.
class DynTestNode final : public IKvNode {
public:
    DynTestNode(const char* name, const char* text) : mName(name), mText(text) {}
    KvVector3 GetLocalPosition() const override { return mPosition; }
    KvQuaternion GetLocalOrientation() const override { return {}; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    KvString GetName() const override { return KvString(mName.c_str()); }
    KvString GetPropertyText() const override { return KvString(mText.c_str()); }
    // Only the position is kept; the orientation and scale getters go on returning their defaults
    // whatever is passed here.
    void SetLocalTransform(const KvVector3& position, const KvQuaternion&, float) override {
        mPosition = position;
    }
    void SetDynamic(bool on) override { mDynamic = on; }
    void SetHidden(bool hidden) override { mHidden = hidden; }
    bool IsHidden() const override { return mHidden; }
    void SetAnimationPlayback(bool on) override { mPlaying = on; }
    bool GetBoundingBox(KvBoundingBox& box) const override {
        // A unit cube standing on z 0 and centred in x and y. It does not follow mPosition, so
        // moving the node leaves the box unchanged.
        box = KvBoundingBox(KvVector3(-0.5f, -0.5f, 0.0f), KvVector3(0.5f, 0.5f, 1.0f));
        return true;
    }
    bool IsAnimatedTransform() const override { return mAnimated; }
    IKvNode* GetParentNode() const override { return mParent; }
    // Hangs the child below this node.
    void Adopt(DynTestNode& child) {
        // Both directions are linked, as GetParentNode walks up and DynTestWorld::GetNodeChildren
        // walks down. Neither link owns its node, so the test must keep both nodes alive while the
        // tree is in use.
        mChildren.push_back(&child);
        child.mParent = this;
    }

    std::string mName;
    std::string mText;
    KvVector3 mPosition{5.0f, 5.0f, 0.0f};
    bool mAnimated = false;
    DynTestNode* mParent = nullptr;
    std::vector<DynTestNode*> mChildren;
    bool mDynamic = false;
    bool mHidden = false;
    bool mPlaying = false;
    // Not owned; DynTestWorld hands them out as the node's collision meshes.
    std::vector<KvCollisionModel*> mMeshes;
};

// The room's world object: its name is the room's.
class DynTestRoomObject final : public IKvWorldObject {
public:
    int32_t GetKind() const override { return 1; }
    void BringUpToDate() override {}
    KvVector3 GetWorldPosition() const override { return {}; }
    KvQuaternion GetWorldOrientation() const override { return {}; }
    float GetWorldScale() const override { return 1.0f; }
    void SetRenderRoom(KvRenderRoom*) override {}
    KvString GetName() const override { return KvString(mName.c_str()); }
    void Attach(IKvNode* node) override { mAttached.push_back(node); }

    std::string mName{"box"};
    std::vector<IKvNode*> mAttached;
};

// Answers every model load with the one node the test put in mModel, and notes the files and
// animation times asked for.
class DynTestDisplay final : public OruDefaultDisplayMgr {
public:
    // The old pointer is saved before the global is replaced. Doubles of the same manager may
    // nest, provided they are destroyed in the reverse order of their construction.
    DynTestDisplay() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~DynTestDisplay() { gIOruDisplayMgr = mPrevious; }
    DynTestDisplay(const DynTestDisplay&) = delete;
    DynTestDisplay& operator=(const DynTestDisplay&) = delete;

    IKvNode* LoadPobModel(const KvString& fileName) override {
        mLoaded.push_back(fileName.Chars());
        // The node is lent: the display keeps ownership, repeated loads return the same node, and
        // the result is null until a test sets mModel.
        return mModel.get();
    }
    // A display that draws, unless a test makes it a dedicated server's.
    bool ShowsModels() const override { return mShowsModels; }
    // One length serves all nodes; it is 0 unless the test sets mLength.
    void GetTreeAnimationLength(IKvNode*, float& length) override { length = mLength; }
    void SetAnimationTime(IKvNode*, float time) override { mTimes.push_back(time); }

    std::unique_ptr<DynTestNode> mModel;
    bool mShowsModels = true;
    std::vector<std::string> mLoaded;
    float mLength = 0.0f;
    std::vector<float> mTimes;

private:
    IOruDisplayMgr* mPrevious;
};

// Records the effects an object asks for and answers its queries from fields the test sets
// beforehand.
class DynTestEffects final : public OruDefaultEffectsMgr {
public:
    DynTestEffects() : mPrevious(gIOruEffectsMgr) { gIOruEffectsMgr = this; }
    ~DynTestEffects() { gIOruEffectsMgr = mPrevious; }
    DynTestEffects(const DynTestEffects&) = delete;
    DynTestEffects& operator=(const DynTestEffects&) = delete;

    // "smoke" is the single known effect, with type 7; another name gives -1.
    int32_t FindEffectType(const KvString& name) const override { return name.EqualsChars("smoke") ? 7 : -1; }
    bool LoadNodeAnimation(const KvString& fileName, IKvNode*) override {
        // The attempt is noted before the outcome is chosen, so a load made to fail through
        // mAnimationLoads still shows in the list.
        mAnimations.push_back(fileName.Chars());
        return mAnimationLoads;
    }
    void SetUpNodeEffects(IKvNode*, KvRenderRoom*, uint8_t, uint8_t, const char* tag) override {
        mHelperTags.push_back(tag ? tag : "");
    }

    void CreateGlassCrack(IKvNode*, int32_t objectId, KvRenderRoom*, float scale, float spread,
                          const KvVector3&, const KvVector3&) override {
        // The room and both vectors are dropped; a test can check only the id, scale and spread.
        mShatters.push_back({objectId, scale, spread});
    }
    bool GetLightInfo(IKvNode* node, float& beamRadius, float& range) override {
        // Without a light the outputs and mLightNode stay as they were, so the caller must look at
        // the result before using them.
        if (!mHasLight) {
            return false;
        }
        mLightNode = node;
        beamRadius = mLightRadius;
        range = mLightRange;
        return true;
    }
    // One flag answers for all object ids.
    bool IsGlassIntact(int32_t) const override { return mShatterRunning; }
    void AddGlassHit(int32_t objectId, const KvVector3&, const KvVector3&, float) override {
        mShardHits.push_back(objectId);
    }

    struct Shatter {
        int32_t mObjectId;
        float mScale;
        float mSpread;
    };
    bool mAnimationLoads = true;
    bool mHasLight = false;
    float mLightRadius = 0.0f;
    float mLightRange = 0.0f;
    IKvNode* mLightNode = nullptr;
    std::vector<std::string> mAnimations;
    std::vector<std::string> mHelperTags;
    std::vector<Shatter> mShatters;
    bool mShatterRunning = true;
    std::vector<int32_t> mShardHits;

private:
    IOruEffectsMgr* mPrevious;
};

// Notes the ids of destroyed objects and of doors opened or closed, one list for each kind of
// event, so the order between different kinds is not kept.
class DynTestScript final : public OruDefaultScriptMgr {
public:
    DynTestScript() : mPrevious(gIOruScriptMgr) { gIOruScriptMgr = this; }
    ~DynTestScript() { gIOruScriptMgr = mPrevious; }
    DynTestScript(const DynTestScript&) = delete;
    DynTestScript& operator=(const DynTestScript&) = delete;

    void ObjectDestroyed(int32_t objectId) override { mDestroyed.push_back(objectId); }
    void DoorOpened(int32_t objectId) override { mDoorsOpened.push_back(objectId); }
    void DoorClosed(int32_t objectId) override { mDoorsClosed.push_back(objectId); }
    std::vector<int32_t> mDestroyed;
    std::vector<int32_t> mDoorsOpened;
    std::vector<int32_t> mDoorsClosed;

private:
    IOruScriptMgr* mPrevious;
};

// Gun 1: speed 1000 at every distance, power = speed x kill coefficient 1.
class DynTestData final : public OruDefaultDataMgr {
public:
    DynTestData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        mGun.mVelocityCoefficients[0] = 1000.0f;
        mGun.mKillCoefficients[0] = 1.0f;
    }
    ~DynTestData() { gIOruDataMgr = mPrevious; }
    DynTestData(const DynTestData&) = delete;
    DynTestData& operator=(const DynTestData&) = delete;

    // The cast is needed because the interface returns a changeable gun from a const method. The
    // gun stays a member of this double, and ids other than 1 give null.
    GunFile* GetGun(uint16_t id) const override { return id == 1 ? const_cast<GunFile*>(&mGun) : nullptr; }
    GunFile mGun;

private:
    IOruDataMgr* mPrevious;
};

// The meshes of the tests' nodes, for polygon collision.
class DynTestWorld final : public IKvWorldInterface {
public:
    DynTestWorld() : mPrevious(gKvWorldInterface) { gKvWorldInterface = this; }
    ~DynTestWorld() { gKvWorldInterface = mPrevious; }
    DynTestWorld(const DynTestWorld&) = delete;
    DynTestWorld& operator=(const DynTestWorld&) = delete;

    void GetNodeMeshes(IKvNode* node, KvArray<KvCollisionModel*>& out, bool) const override {
        // The cast is unchecked, so the node must be a DynTestNode. Meshes are added to what the
        // array already holds.
        for (KvCollisionModel* mesh : static_cast<DynTestNode*>(node)->mMeshes) {
            out.Add(mesh);
        }
    }
    // Other tests' nodes have no children here.
    void GetNodeChildren(IKvNode* node, KvArray<IKvNode*>& out) const override {
        if (auto* tree = dynamic_cast<DynTestNode*>(node)) {
            for (DynTestNode* child : tree->mChildren) {
                out.Add(child);
            }
        }
    }

private:
    IKvWorldInterface* mPrevious;
};

// Owns the doubles, the room and the objects of one test; the clock, the message recorder and the
// object manager come from the base fixture.
class SimDynamicTest : public ObjTestFixture {
protected:
    // The objects go first, while the doubles, the scene and the base fixture's managers are still
    // there for anything their destructors call.
    ~SimDynamicTest() override { mObjectsMade.clear(); }

    // Moves the game clock to `seconds`.
    void SetTime(float seconds) {
        // Repeats until the clock has reached the target, as one update need not get it there. A
        // time already reached changes nothing, so the clock cannot be turned back.
        while (mClock.GetGameTime() < seconds) {
            const float left = seconds - mClock.GetGameTime();
            // Rounds the rest to whole milliseconds, but to no less than 1: 0.25 s advances 250
            // ms, while 0.0004 s would round to 0 and the loop would never end.
            mTime.AdvanceMs(static_cast<uint64_t>(left * 1000.0f + 0.5f) > 0
                                ? static_cast<uint64_t>(left * 1000.0f + 0.5f)
                                : 1);
            mClock.Update();
        }
    }

    // A map-placed object of the node, made as the object manager makes one.
    template <class T = SimDynamic>
    T& Make(DynTestNode& node, int32_t id = 7, SimDynamic* parent = nullptr, bool map = true) {
        auto object = std::make_unique<T>();
        // Id, owner and handlers are set before Initialize runs. Owner 0 is the slot the fixture's
        // groups give to this machine by default.
        object->SetId(id);
        object->SetOwner(0);
        object->RegisterHandlers();
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitTaggedObject);
        // Parameters are positional: room object, node, parent, then the map flag. The pointers
        // are borrowed, so the node and parent must outlive their use by the object.
        init->AddParam(KvVoidPtr::CreateWith(&mRoomObject));
        init->AddParam(KvVoidPtr::CreateWith(&node));
        // A null parent is wrapped as well, which keeps the map flag in its place.
        init->AddParam(KvVoidPtr::CreateWith(parent));
        init->AddBool(map);
        object->Initialize(init);
        init->RemoveRef();
        // Taken before the pointer is moved away below; the object itself stays where it is on the
        // heap, so the reference holds until mObjectsMade is cleared.
        T& made = *object;
        // The manager receives a plain pointer for lookups by id, while mObjectsMade keeps the
        // ownership.
        mObjects.Add(id, object.get());
        mObjectsMade.push_back(std::move(object));
        return made;
    }

    // The flags of every 421 recorded, in order.
    std::vector<int> ReportFlags() const {
        std::vector<int> flags;
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_EmptyFourTwentyOne)) {
            // Parameter 2 is the flags byte, the same one ApplyReports passes on.
            flags.push_back(m->Param(2)->GetUChar());
        }
        return flags;
    }
    // Applies every recorded 421 as the simulation manager's handler does on each machine.
    void ApplyReports(SimDynamic& object) {
        // The list is fixed before the loop, so a report recorded while another is applied waits
        // for a later call. Nothing is removed here: a further call applies the earlier reports
        // again if they are still recorded. All go to the object given, with no check of which
        // object sent them.
        const auto reports = mMessages.WithId(kMsgID_EmptyFourTwentyOne);
        for (const TsRecordedMessage* m : reports) {
            object.ApplyDestruction(m->Param(1)->GetULong(), m->Param(2)->GetUChar(),
                                    m->Param(3)->GetFloat3(), m->Param(4)->GetFloat3(),
                                    m->Param(5)->GetFloat3());
        }
    }
    // The ids of the messages recorded, in order.
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            // An entry without a message becomes -1, which keeps positions in step with the
            // recorded order.
            ids.push_back(m.message ? m.message->GetId() : -1);
        }
        return ids;
    }

    // Members are built in this order and destroyed in reverse, so the doubles are installed
    // before the scene is built and removed after it is gone.
    DynTestDisplay mDisplay;
    DynTestEffects mEffects;
    DynTestScript mScript;
    DynTestData mData;
    DynTestWorld mWorld;
    // Make passes its address to each object, so it has to stay declared ahead of mObjectsMade and
    // outlive them.
    DynTestRoomObject mRoomObject;
    TsBuiltScene mScene{TsBoxRoomScene(), true};
    std::vector<std::unique_ptr<SimDynamic>> mObjectsMade;
};
