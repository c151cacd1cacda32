/*
 * Puts test versions of the display, data and effects managers behind the game's global pointers
 * and makes vehicles on top of them. Each manager saves the global pointer when constructed, puts
 * itself there and restores the saved one when destroyed. A test registers a record by file name,
 * then passes the same name to Make, which sends an init message through the vehicle and keeps the
 * vehicle until the fixture ends. What the vehicle asks of the managers lands in their public
 * fields, where the test reads it.
 */
#pragma once

// Shared by the vehicle tests, on the common object fixture: the one-room scene "box" (a 10 x 10
// floor at z 0), a node tree that stands for a vehicle model with its named nodes and helper
// points, and vehicle records by file name. Vehicles are made from message 331 as the
// population makes them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/files/gun_file.h"
#include "data/files/vehicle_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "testsupport/objects/object_test_fixture.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/model_node.h"
#include "testsupport/world/posable_node.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/render/world_object.h"

// A model node: its pose, its named children (found at any depth) and helper points.
using VehTestNode = TsModelNode;

// Every model loads as the test's node tree.
class VehTestDisplay final : public OruDefaultDisplayMgr {
public:
    // The destructor puts back the pointer found here, so two of these alive at once must go in
    // the reverse order of their making.
    VehTestDisplay() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~VehTestDisplay() { gIOruDisplayMgr = mPrevious; }
    VehTestDisplay(const VehTestDisplay&) = delete;
    VehTestDisplay& operator=(const VehTestDisplay&) = delete;

    // Whatever the name, the result is the one tree that mModel owns. Two vehicles in a test
    // therefore share its nodes, and replacing mModel frees the tree under anyone still holding
    // the pointer.
    IKvNode* LoadPobModel(const KvString&) override { return mModel.get(); }
    void GetTreeAnimationLength(IKvNode*, float& length) override { length = mAnimationLength; }
    void SetAnimationTime(IKvNode*, float time) override { mAnimationTime = time; }

    std::unique_ptr<VehTestNode> mModel = std::make_unique<VehTestNode>();
    float mAnimationLength = 0.0f;
    // Stays at -1 until SetAnimationTime is called, so a time set to 0 can be told from none set.
    float mAnimationTime = -1.0f;

private:
    IOruDisplayMgr* mPrevious;
};

// Vehicle records by file name; gun 2 is "mg.gun" (a machine gun of 100 rounds, full-automatic at
// 600 rounds a minute until a test changes its one fire option), projectile 3 "frag.prj".
class VehTestData final : public OruDefaultDataMgr {
public:
    VehTestData() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~VehTestData() { gIOruDataMgr = mPrevious; }
    VehTestData(const VehTestData&) = delete;
    VehTestData& operator=(const VehTestData&) = delete;

    // The returned reference lets a test fill in further fields. A second call with the same file
    // destroys the earlier record, so references and pointers to it dangle; records of other files
    // stay where they are.
    VehicleFile& Record(const char* file, int32_t type) {
        auto record = std::make_unique<VehicleFile>();
        record->mFileName = KvFileName(file);
        record->mType = type;
        record->mModelName = KvString("vehicle_model");
        mRecords[file] = std::move(record);
        return *mRecords[file];
    }
    VehicleFile* GetVehicleByName(const KvString& name) const override {
        // The match is byte by byte against the key given to Record, so case counts. Null
        // characters are looked up as "", since a std::string cannot be made from null.
        const auto found = mRecords.find(name.Chars() ? name.Chars() : "");
        return found == mRecords.end() ? nullptr : found->second.get();
    }
    // The 2 given here is the one id that GetGun answers, so the two must change together.
    uint16_t FindGunIndex(const KvString& name) const override {
        return name.EqualsChars("mg.gun") ? 2 : kNoId;
    }
    uint16_t FindProjectileIndex(const KvString& name) const override {
        return name.EqualsChars("frag.prj") ? 3 : kNoId;
    }
    GunFile* GetGun(uint16_t id) const override { return id == 2 ? mGun.get() : nullptr; }
    // Refers to the option inside mGun, not to a copy, so a change shows through the pointer that
    // GetGun gives out.
    SelectiveOption& FireOption() { return mGun->mSelectiveOptions[0]; }

    // At 600 rounds a minute a round is due every 60 / 600 = 0.1 s, so the 100 rounds last about
    // 10 s of steady fire.
    std::unique_ptr<GunFile> mGun = [] {
        auto gun = std::make_unique<GunFile>();
        gun->mMagazineCapacity = 100;
        SelectiveOption option;
        option.mRateOfFire = 600;
        option.mRoundsPerPull = 1;
        option.mFullAuto = 1;
        gun->mSelectiveOptions.Add(option);
        return gun;
    }();

    std::map<std::string, std::unique_ptr<VehicleFile>> mRecords;

private:
    IOruDataMgr* mPrevious;
};

// Effects kept as records behind opaque handles: what they were made with, the rates they emit
// at (a new one at 0.5 and 2) and whether they were given back; and the helper effects and
// scorches asked for.
class VehTestEffects final : public OruDefaultEffectsMgr {
public:
    VehTestEffects() : mPrevious(gIOruEffectsMgr) { gIOruEffectsMgr = this; }
    ~VehTestEffects() { gIOruEffectsMgr = mPrevious; }
    VehTestEffects(const VehTestEffects&) = delete;
    VehTestEffects& operator=(const VehTestEffects&) = delete;

    // The address of a Made doubles as the opaque EffectInstance handle: Keep casts it on the way
    // out and Find matches it on the way back. A Made must therefore stay at its address while
    // handles to it are in use.
    struct Made {
        bool mLinked = false;
        int32_t mKind = 0;
        KvVector3 mPoint;
        KvVector3 mDirection;
        IKvNode* mNode = nullptr;
        KvRenderRoom* mRoom = nullptr;
        float mValues[9] = {};
        float mEmission[2] = {0.5f, 2.0f};
        float mDuration = 0.0f;
        bool mDestroyed = false;
    };
    struct Scorch {
        IKvNode* mNode = nullptr;
        KvVector3 mPoint;
        int32_t mKind = 0;
    };

    EffectInstance* CreateParticleEffect(const KvVector3& point, const KvVector3& direction, int32_t kind,
                                         IKvNode* node, KvRenderRoom* room, const float* values) override {
        return Keep(false, point, direction, kind, node, room, values);
    }
    // Filed with mLinked true, which is how Alive tells these from particle effects with the same
    // kind number. The second vector is kept in mDirection; the second node is not recorded.
    EffectInstance* CreateProjectileLight(const KvVector3& first, const KvVector3& second, int32_t kind,
                                          IKvNode* node, IKvNode*, KvRenderRoom* room,
                                          const float* values) override {
        return Keep(true, first, second, kind, node, room, values);
    }
    void SetEffectDuration(EffectInstance* effect, float seconds) override {
        // A handle that Keep did not give out, null included, is ignored here and in the other
        // setters.
        if (Made* made = Find(effect)) {
            made->mDuration = seconds;
        }
    }
    void SetUpNodeEffects(IKvNode*, KvRenderRoom*, uint8_t, uint8_t, const char* tag) override {
        mHelperTags.push_back(tag ? tag : "");
    }
    void ScorchTree(IKvNode* node, const KvVector3& point, int32_t kind) override {
        mScorches.push_back({node, point, kind});
    }
    // Both values are written even for an unknown handle, as zeros. A destroyed effect still
    // reports its last rates, because Find does not look at mDestroyed.
    void GetEffectEmission(const EffectInstance* effect, float values[2]) const override {
        const Made* made = Find(effect);
        values[0] = made ? made->mEmission[0] : 0.0f;
        values[1] = made ? made->mEmission[1] : 0.0f;
    }
    void SetEffectEmission(EffectInstance* effect, float first, float second) override {
        if (Made* made = Find(effect)) {
            made->mEmission[0] = first;
            made->mEmission[1] = second;
        }
    }
    void SetEffectRoom(EffectInstance* effect, KvRenderRoom* room) override {
        if (Made* made = Find(effect)) {
            made->mRoom = room;
        }
    }
    // Only marks the record. Keeping it lets a test inspect the effect afterwards, and its address
    // cannot come back as the handle of a newer effect.
    void DestroyEffect(EffectInstance* effect, IKvNode*) override {
        if (Made* made = Find(effect)) {
            made->mDestroyed = true;
        }
    }
    // The two lists grow together: entry i of mGentleStops belongs to entry i of mRemovedNodes.
    void StopMuzzleFlash(IKvNode* node, bool gently) override {
        mRemovedNodes.push_back(node);
        mGentleStops.push_back(gently);
    }
    struct Flash {
        IKvNode* mNode;
        float mPeriod;
        uint32_t mCycles;
        KvVector3 mPoint;
    };
    void ShowMuzzleFlash(IKvNode* node, float, float period, uint32_t cycles, const KvVector3* point,
                         const KvQuaternion*) override {
        // A null point is recorded as a default KvVector3, so it looks the same as a default one
        // passed in.
        mFlashes.push_back({node, period, cycles, point ? *point : KvVector3()});
    }
    // Every animation file but those the test names is one the model has.
    bool LoadNodeAnimation(const KvString& name, IKvNode*) override {
        // Noted before the answer is worked out, so the failing "missing.anm" shows up in the list
        // too.
        mAnimations.push_back(name.Chars() ? name.Chars() : "");
        return !name.EqualsChars("missing.anm");
    }
    void ReleaseTreeInstances(IKvNode* node, KvRenderRoom* room) override {
        mRemovedModels.push_back({node, room});
    }

    // The effects of the kind still alive, oldest first.
    std::vector<Made*> Alive(int32_t kind, bool linked) const {
        // A snapshot: an effect destroyed later stays in the returned list, with mDestroyed then
        // true.
        std::vector<Made*> alive;
        for (const auto& made : mMade) {
            if (made->mKind == kind && made->mLinked == linked && !made->mDestroyed) {
                alive.push_back(made.get());
            }
        }
        return alive;
    }
    // Compares addresses and does not read through the handle, so a null or foreign pointer simply
    // yields null.
    Made* Find(const EffectInstance* effect) const {
        for (const auto& made : mMade) {
            if (reinterpret_cast<const EffectInstance*>(made.get()) == effect) {
                return made.get();
            }
        }
        return nullptr;
    }

    // Held by pointer so that growth of the vector moves the pointers and not the records, which
    // would break the handles given out.
    std::vector<std::unique_ptr<Made>> mMade;
    std::vector<std::string> mAnimations;
    std::vector<IKvNode*> mRemovedNodes;
    std::vector<bool> mGentleStops;
    std::vector<Flash> mFlashes;
    std::vector<std::pair<IKvNode*, KvRenderRoom*>> mRemovedModels;
    std::vector<std::string> mHelperTags;
    std::vector<Scorch> mScorches;

private:
    EffectInstance* Keep(bool linked, const KvVector3& first, const KvVector3& second, int32_t kind,
                         IKvNode* node, KvRenderRoom* room, const float* values) {
        auto made = std::make_unique<Made>();
        made->mLinked = linked;
        made->mKind = kind;
        made->mPoint = first;
        made->mDirection = second;
        made->mNode = node;
        made->mRoom = room;
        // A null `values` leaves all nine at zero; otherwise the caller's array must hold at least
        // nine floats.
        for (int i = 0; values && i < 9; ++i) {
            made->mValues[i] = values[i];
        }
        mMade.push_back(std::move(made));
        return reinterpret_cast<EffectInstance*>(mMade.back().get());
    }

    IOruEffectsMgr* mPrevious;
};

class SimVehicleTest : public ObjTestFixture {
protected:
    // Vehicles go while the managers and the scene still exist. Clearing them here keeps that so
    // whatever order the members are declared in.
    ~SimVehicleTest() override { mVehicles.clear(); }

    // The fields carry no names, so their order and widths are the contract with the reader. The
    // caller holds the reference and must release it, as Make does with RemoveRef.
    static KvGameMessage* InitMessage(const char* file, const KvVector3& position, float heading) {
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitVehicle);
        init->AddStr("Cargo Truck");
        init->AddStr(file);
        init->AddFloat3(position.x, position.y, position.z);
        init->AddUShort(4);
        init->AddULong(1);
        init->AddULong(3);
        init->AddFloat(heading);
        return init;
    }
    // A vehicle of the class made from message 331, its 123s applied as the server sends them
    // back.
    template <class T = SimGroundVehicle>
    T& Make(const char* file, const KvVector3& position = KvVector3(5.0f, 5.0f, 0.0f), float heading = 0.0f) {
        auto vehicle = std::make_unique<T>();
        // Each vehicle gets id 50, so a test that tells two apart by id has to change one itself.
        vehicle->SetId(50);
        vehicle->SetOwner(0);
        vehicle->RegisterHandlers();
        KvGameMessage* init = InitMessage(file, position, heading);
        vehicle->Initialize(init);
        init->RemoveRef();
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_SetInventorySlot)) {
            vehicle->HandleAddItem(m->message);
        }
        // Taken before the move, which leaves `vehicle` null. The object itself stays put, so the
        // reference holds until mVehicles lets go of it, even as more vehicles are made.
        T& made = *vehicle;
        mVehicles.push_back(std::move(vehicle));
        return made;
    }

    // Moves the game clock to `seconds` in frames of at most 0.1 s.
    void SetTime(float seconds) {
        // Runs at least one frame, even when the time is already reached. The target must not lie
        // before the current time, since the remainder becomes an unsigned number. With a 100 ms
        // cap, going from 0 to 0.25 s takes frames of 100, 100 and 50 ms.
        do {
            const float left = seconds - mClock.GetGameTime();
            // Adding 0.5 rounds to the nearest millisecond; plain truncation would turn a float
            // remainder of 49.9999 ms into 49.
            const auto ms = static_cast<uint64_t>(left * 1000.0f + 0.5f);
            mTime.AdvanceMs(ms > KvClock::kMaxFrameMs ? KvClock::kMaxFrameMs : ms);
            // The half millisecond of slack matches that rounding: a smaller remainder would round
            // to 0 ms and the loop would not advance.
            mClock.Update();
        } while (mClock.GetGameTime() + 0.0005f < seconds);
    }

    // Declaration order matters: the managers are in place before the scene is built, and they
    // outlive it.
    VehTestDisplay mDisplay;
    VehTestEffects mEffects;
    VehTestData mData;
    TsBuiltScene mScene{TsBoxRoomScene(), true};
    std::vector<std::unique_ptr<SimVehicle>> mVehicles;
};
