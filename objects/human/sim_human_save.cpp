#include <cfloat>
#include <memory>
#include <sstream>

#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_exception.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_gun.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// How far above the feet the level under a soldier is looked for.
constexpr float kSaveLevelProbe = 1.0f;

KvVector3 ReadSavedVector(KvBinaryReader& in) {
    KvVector3 v;
    v.x = in.ReadF32();
    v.y = in.ReadF32();
    v.z = in.ReadF32();
    return v;
}

void WriteSavedVector(KvBinaryWriter& out, const KvVector3& v) {
    out.WriteF32(v.x);
    out.WriteF32(v.y);
    out.WriteF32(v.z);
}

OruShooterCounts ReadSavedCounts(KvBinaryReader& in) {
    OruShooterCounts c;
    c.mShots = in.ReadU16();
    c.mHits = in.ReadU16();
    c.mKills = in.ReadU16();
    c.mFriendlyKills = in.ReadU16();
    return c;
}

void WriteSavedCounts(KvBinaryWriter& out, const OruShooterCounts& c) {
    out.WriteU16(c.mShots);
    out.WriteU16(c.mHits);
    out.WriteU16(c.mKills);
    out.WriteU16(c.mFriendlyKills);
}

// The number of models the actor's character has, as the soldier would load it.
size_t SavedModelCount(const ActorFile* actor) {
    if (!actor) {
        return 0;
    }
    HumanMotion motion(nullptr);
    motion.Load(actor->mModelNames);
    return motion.mCharacter.mPartModels.size();
}

} // namespace

void SimHuman::Write(KvBinaryWriter& out) const {
    // The cached transform is refreshed first, as any reader of it would.
    auto& self = const_cast<SimHuman&>(*this);
    OruSimController::Write(out);
    WriteKvString(out, mActorData ? KvString(mActorData->mFileName) : KvString(""));
    mState.Write(out);
    mPrevState.Write(out);
    const KvQuaternion& q = self.GetWorldOrientation();
    out.WriteF32(q.x);
    out.WriteF32(q.y);
    out.WriteF32(q.z);
    out.WriteF32(q.w);
    // The body's geometries are not reachable from here yet: each block is an empty count.
    for (size_t i = 0; i < mMotion->mCharacter.mPartModels.size(); ++i) {
        gIOruEffectsMgr->WriteSubMeshState(out, nullptr);
    }
    WriteSavedVector(out, mMotion->mViewOffset);
    WriteSavedVector(out, mPrevCollisionOffset);
    out.WriteU8(mInVehicle);
    out.WriteI32(mVehicleId);
    WriteSavedVector(out, mAirVelocity);
    out.WriteF32(mFallSpeed);
    out.WriteF32(mFallStartHeight);
    out.WriteU8(mLandingRecovery);
    out.WriteI32(mWoundCount);
    mMotion->SaveState(out);
    mAimModel.Write(out);
    mInventory.Write(out);
    out.WriteI32(mPlatoonIndex);
    out.WriteI32(mTeamIndex);
    out.WriteI32(mMemberIndex);
    out.WriteU8(mNightVision);
    WriteKvWString(out, mDisplayName);
    out.WriteI32(mMannedGun ? mMannedGun->GetId() : -1);
    WriteSavedCounts(out, mShooterStats);
    WriteSavedCounts(out, mExplosiveStats);
    WriteKvWString(out, mLastAttackerName);
    WriteSavedVector(out, mContactPoint);
    out.WriteF32(mContactScale);
    out.WriteU32(mCreationCode);
    out.WriteF32(mStunStart);
    out.WriteU8(mStunned);
    out.WriteF32(mStunDuration);
    out.WriteU8(mLightOn);
    out.WriteI32(mUseTargetId);
}

void SimHuman::Read(KvBinaryReader& in) {
    // The whole record is checked before anything is taken, so a damaged one leaves the soldier
    // as it was.
    KvBinaryReader probe = in;
    ReadRecord(probe, false);
    if (!probe.Ok()) {
        std::ostringstream who;
        Describe(who);
        KvLog("SimHuman: ", who.str(), ": my saved record in ", in.Source(), " is damaged after offset ",
              in.Position());
        in.SetFailed();
        return;
    }
    ReadRecord(in, true);
}

void SimHuman::ReadRecord(KvBinaryReader& in, bool apply) {
    const auto fail = [&](const char* what) {
        std::ostringstream who;
        Describe(who);
        KvLog("SimHuman: ", who.str(), what);
        throw KvFileException();
    };

    if (apply) {
        mRunToggle = 0;
        OruSimController::Read(in);
    } else {
        OruSimController scratch{KvString("")};
        scratch.Read(in);
    }
    KvString actorName;
    ReadKvString(in, actorName);
    SimHumanState scratchState;
    SimHumanState& state = apply ? mState : scratchState;
    SimHumanState& prevState = apply ? mPrevState : scratchState;
    state.Read(in);
    prevState.Read(in);
    if (!in.Ok()) {
        return;
    }
    const ActorFile* actor = gIOruDataMgr->GetActorByName(actorName);
    size_t modelCount = SavedModelCount(actor);
    const int8_t slot = static_cast<int8_t>(state.mSelectedSlot);
    if (apply) {
        mActorFileName = KvFileName(KvFileName(actorName).GetFileName());
        mActorData = actor;
        // Model files missing from the data leave a soldier unmodelled, as when a mission places
        // him; only an actor the data does not know fails the load.
        InitializeModels();
        if (!actor) {
            fail(": Could not load my models");
        }
        modelCount = mMotion->mCharacter.mPartModels.size();
    } else if (!actor) {
        // The load fails on the models before the rest is read.
        return;
    }

    KvQuaternion orientation;
    orientation.x = in.ReadF32();
    orientation.y = in.ReadF32();
    orientation.z = in.ReadF32();
    orientation.w = in.ReadF32();
    for (size_t i = 0; i < modelCount && in.Ok(); ++i) {
        gIOruEffectsMgr->ReadSubMeshState(in, nullptr);
        if (!in.Ok()) {
            std::ostringstream who;
            Describe(who);
            KvLog("SimHuman: ", who.str(), ": Could not read the effects of my model ", i, " of ",
                  modelCount);
        }
    }
    const KvVector3 viewOffset = ReadSavedVector(in);
    const KvVector3 prevCollisionOffset = ReadSavedVector(in);
    if (apply) {
        mWorldOrientation = orientation;
        MarkTransformDirty();
        mMotion->mViewOffset = viewOffset;
        mPrevCollisionOffset = prevCollisionOffset;
        if (!gKvSimScene ||
            !gKvSimScene->FindLevelAt(mState.mPosition + KvVector3(0.0f, 0.0f, kSaveLevelProbe))) {
            const KvVector3& p = mState.mPosition;
            std::ostringstream where;
            where << ": Could not find my room for location " << p.x << ", " << p.y << ", " << p.z;
            fail(where.str().c_str());
        }
        PlaceAfterLoad();
    }

    const uint8_t inVehicle = in.ReadU8();
    const int32_t vehicleId = in.ReadI32();
    const KvVector3 airVelocity = ReadSavedVector(in);
    const float fallSpeed = in.ReadF32();
    const float fallStartHeight = in.ReadF32();
    const uint8_t landingRecovery = in.ReadU8();
    const int32_t woundCount = in.ReadI32();
    HumanMotion scratchMotion(nullptr);
    (apply ? *mMotion : scratchMotion).RestoreState(in);
    // Taken up after the item in hand, whose choice would set the aim for its weapon anew: the
    // saved aim is what comes back.
    HumanAimModel savedAim;
    savedAim.Initialize();
    savedAim.Read(in);
    Inventory scratchInventory;
    (apply ? mInventory : scratchInventory).Read(in);
    const int32_t platoon = in.ReadI32();
    const int32_t team = in.ReadI32();
    const int32_t member = in.ReadI32();
    const uint8_t nightVision = in.ReadU8();
    KvWString displayName;
    ReadKvWString(in, displayName);
    if (apply) {
        mInVehicle = inVehicle;
        mVehicleId = vehicleId;
        mAirVelocity = airVelocity;
        mFallSpeed = fallSpeed;
        mFallStartHeight = fallStartHeight;
        mLandingRecovery = landingRecovery;
        mWoundCount = woundCount;
        mNetState = mState;
        // The motions tell a press from a hold by the words of the step before: a loaded soldier's
        // are those of the step he was saved after, so a throw wound up then is still let go.
        mMotion->mInputFlags = mState.mActionFlags;
        mMotion->mPrevInputFlags = mPrevState.mActionFlags;
        mMotion->mActionFlags = mState.mItemFlags;
        mMotion->mPrevActionFlags = mPrevState.mItemFlags;
        SelectItem(slot);
        mAimModel = savedAim;
        mPlatoonIndex = platoon;
        mTeamIndex = team;
        mMemberIndex = member;
        mNightVision = nightVision;
        mDisplayName = displayName;
        if (mRemoved) {
            HandleMessage336();
        }
        mWorldPosition = mState.mPosition;
        MarkTransformDirty();
    }

    const int32_t gunId = in.ReadI32();
    const OruShooterCounts shooter = ReadSavedCounts(in);
    const OruShooterCounts explosive = ReadSavedCounts(in);
    KvWString attacker;
    ReadKvWString(in, attacker);
    const KvVector3 contact = ReadSavedVector(in);
    const float contactScale = in.ReadF32();
    const uint32_t creationCode = in.ReadU32();
    const float stunStart = in.ReadF32();
    const uint8_t stunned = in.ReadU8();
    const float stunDuration = in.ReadF32();
    const uint8_t lightOn = in.ReadU8();
    const int32_t useTarget = in.ReadI32();
    if (!apply) {
        return;
    }
    mPendingGunId = gunId;
    mShooterStats = shooter;
    mExplosiveStats = explosive;
    mLastAttackerName = attacker;
    mContactPoint = contact;
    mContactScale = contactScale;
    mCreationCode = creationCode < kCreationCodeLimit ? creationCode : 0;
    mStunStart = stunStart;
    mStunned = stunned ? 1 : 0;
    mStunDuration = stunDuration;
    mLightOn = lightOn ? 1 : 0;
    mUseTargetId = useTarget;
    ReleaseLight();
    if (mLightOn) {
        SetAttachedLight(true);
    }
    UpdateCollisionBounds();
    mTimeSinceLoad = 0.0f;
}

void SimHuman::PlaceAfterLoad() {
    const KvVector3 p = mState.mPosition;
    const KvVector3 up(0.0f, 0.0f, kSaveLevelProbe);
    KvSimLevel* level = gKvSimScene->FindLevelAt(p + up);
    mLevel = level;
    const KvVector3 eye = p + mMotion->mViewOffset + up;
    KvSimLevel* eyeLevel = gKvSimScene->FindLevelAt(eye);
    mCentreLevel = eyeLevel ? eyeLevel : level;
    // A body lies where its eye level is; the living stand in the room of their feet.
    SetRoom(IsDead() ? mCentreLevel->mRoom : level->mRoom);
    mSpawnEyePoint = eye;
    KvSimRoom* eyeRoom = gKvSimScene->FindRoomAt(eye);
    mEyeRoom = eyeRoom ? eyeRoom : mRoom;
    mState.mLevelId = level->mId;
    const KvFloorTriangle* floor = nullptr;
    float height = -FLT_MAX;
    if (level->FindFloorBelow(p + up, floor, height)) {
        NoteLevel(floor);
    }
}
