/*
 * Implements the human rig: an owner answering from test-set fields, a character that notes its
 * calls and passes them on to MotionManager, a display that makes such characters, and a data
 * source that finds models by bare name. The rig joins them, with one motion table shared by its
 * clips and characters. The display and the data sources are hooked up on construction and
 * unhooked on destruction.
 */
#include "testsupport/animation/human_rig.h"

#include "foundation/maths/matrix33.h"
#include "testsupport/animation/clip_builder.h"
#include "testsupport/animation/skeleton_builder.h"

void TsHumanOwner::SetAttachmentName(int32_t which, const KvString& name) {
    // An index outside the attachment names is ignored. A null text is kept as "", since a
    // std::string may not be assigned a null pointer.
    if (which >= 0 && which < kAttachmentNameCount) {
        mAttachments[which] = name.Chars() ? name.Chars() : "";
    }
}

TsRigCharacter::TsRigCharacter(MotionTable* motions) : MotionManager(2, KvVector3(0.01f, 0.01f, 0.01f)) {
    SetMotionTable(motions);
}

bool TsRigCharacter::LoadCharacterCHR(const KvString& file, int32_t slot, bool weighted) {
    (void)slot;
    (void)weighted;
    // Failures are matched on the bare name, while mLoadedFiles keeps the name as it was passed,
    // and keeps it for failed loads too.
    const std::string bare = KvFileName(file).GetFileName().Chars();
    mLoadedFiles.push_back(file.Chars() ? file.Chars() : "");
    if (mFailing.count(bare)) {
        return false;
    }
    // Only a load that finds no root bone builds the skeleton, so loading a second model leaves
    // the existing bones alone. No file is read here.
    if (!GetRootBone()) {
        TsSkeleton skeleton;
        TsSkeletonBuilder::Human().Build(skeleton);
        AdoptSkeleton(std::move(skeleton.root), skeleton.boneCount);
    }
    return true;
}

void TsRigCharacter::SetMotionSwitchesA(uint8_t x, uint8_t y, uint8_t z) {
    // Kept beside the base class's own state so that RegisterMotion can note which switches were
    // in force.
    mSwitchesA[0] = x, mSwitchesA[1] = y, mSwitchesA[2] = z;
    MotionManager::SetMotionSwitchesA(x, y, z);
}

void TsRigCharacter::SetMotionSwitchesB(uint8_t x, uint8_t y, uint8_t z) {
    mSwitchesB[0] = x, mSwitchesB[1] = y, mSwitchesB[2] = z;
    MotionManager::SetMotionSwitchesB(x, y, z);
}

void TsRigCharacter::SetMotionOffset(const KvVector3& offset) {
    mOffset = offset;
    MotionManager::SetMotionOffset(offset);
}

bool TsRigCharacter::RegisterMotion(const KvString& name, uint32_t clipTag, uint32_t readerOption,
                                    const KvString& alias, bool writeCache, int32_t keyStep,
                                    uint32_t textOption, uint32_t flags, uint8_t keyOption) {
    TsMotionRegistration r;
    r.name = name.Chars() ? name.Chars() : "";
    r.clipTag = clipTag;
    r.readerOption = readerOption;
    r.aliasEmpty = alias.IsEmpty();
    r.writeCache = writeCache;
    r.keyStep = keyStep;
    r.textOption = textOption;
    r.flags = flags;
    r.keyOption = keyOption;
    for (int i = 0; i < 3; ++i) {
        // Switches and offset are copied by value, so a later change to them leaves this entry as
        // it was.
        r.switchesA[i] = mSwitchesA[i];
        r.switchesB[i] = mSwitchesB[i];
    }
    r.offset = mOffset;
    // Noted before the base class is called, so a registration it turns down is listed as well.
    mRegistrations.push_back(r);
    return MotionManager::RegisterMotion(name, clipTag, readerOption, alias, writeCache, keyStep, textOption,
                                         flags, keyOption);
}

bool TsRigCharacter::PreRotateBone(const KvString& bone, const KvQuaternion& q) {
    mPreRotations.emplace_back(bone.Chars() ? bone.Chars() : "", q);
    return MotionManager::PreRotateBone(bone, q);
}

void TsRigCharacter::PlayMotion(const KvString& motion, bool loop, bool takeOver, float blendFrames,
                                const KvString& bone, float startFrame, bool keepIfPlaying,
                                float fadeOutFrames) {
    // The values must follow the field order of Play. A bone string that is unallocated or null
    // becomes "", which is what HumanMotionFixture::RootPlays looks for.
    mPlays.push_back({motion.Chars() ? motion.Chars() : "", loop, takeOver, blendFrames,
                      bone.IsAllocated() && bone.Chars() ? bone.Chars() : "", startFrame, keepIfPlaying,
                      fadeOutFrames});
    MotionManager::PlayMotion(motion, loop, takeOver, blendFrames, bone, startFrame, keepIfPlaying,
                              fadeOutFrames);
}

bool TsRigCharacter::PostRotateBone(const KvString& bone, const KvQuaternion& q) {
    mPostRotations.emplace_back(bone.Chars() ? bone.Chars() : "", q);
    return MotionManager::PostRotateBone(bone, q);
}

void TsRigCharacter::SetBoneAnchor(const KvString& bone, const KvVector3& point, float frames) {
    mAnchors.push_back({bone.Chars() ? bone.Chars() : "", point, frames});
    MotionManager::SetBoneAnchor(bone, point, frames);
}

LimbAnchor* TsRigCharacter::ReleaseBoneAnchor(const KvString& bone, float frames) {
    // The request is noted whether or not the base class finds an anchor to release.
    mReleases.emplace_back(bone.Chars() ? bone.Chars() : "", frames);
    return MotionManager::ReleaseBoneAnchor(bone, frames);
}

bool TsRigCharacter::SetCharacterScale(const KvVector3& s) {
    mScale = s;
    return MotionManager::SetCharacterScale(s);
}

// The former manager is taken by the initialiser before the body replaces it. Displays that
// overlap in life must therefore end in the reverse order, or a destructor would reinstall the
// wrong one.
TsHumanRigDisplay::TsHumanRigDisplay(MotionTable* motions) : mMotions(motions), mPrevious(gIOruDisplayMgr) {
    gIOruDisplayMgr = this;
}

TsHumanRigDisplay::~TsHumanRigDisplay() {
    gIOruDisplayMgr = mPrevious;
}

IMotionManager* TsHumanRigDisplay::CreateMotionManager() {
    auto* character = new TsRigCharacter(mMotions);
    // The set is copied when the character is made. A name added to the display afterwards reaches
    // later characters only; for this one, add it to the character's own set.
    character->mFailing = mFailing;
    // This list does not own the character and is not told when it is deleted, so an entry can
    // outlive what it points at.
    mMade.push_back(character);
    return character;
}

bool TsNamedModels::FindFile(KvFileName& name) {
    const std::string bare = name.GetFileName().Chars() ? name.GetFileName().Chars() : "";
    if (!mFiles.count(bare)) {
        return false;
    }
    // The folder asked for is dropped: with the default folder, "\other\soldier.kvm" becomes
    // "\data\models\soldier.kvm" when the bare name is listed. A name that is not found is left
    // unchanged.
    name = KvFileName((mFolder + bare).c_str());
    return true;
}

TsHumanRig::TsHumanRig() {
    mFiles.SetDataSources(&mModels);
}

TsHumanRig::~TsHumanRig() {
    // mModels is declared after mFiles and so is destroyed before it; clearing the pointer first
    // keeps mFiles from holding the address of a dead object.
    mFiles.SetDataSources(nullptr);
}

MotionClip* TsHumanRig::AddClip(const char* name, int32_t frames) {
    // 22 is the bone count of the human preset, so the clip has a rotation for each bone of the
    // rig's characters.
    return mMotions.Register(KvString(name), TsClipBuilder(frames, 22).Build(name));
}

MotionClip* TsHumanRig::AddMovingClip(const char* name, int32_t frames, const KvVector3& perFrame) {
    return mMotions.Register(KvString(name), TsClipBuilder(frames, 22).Displacement(perFrame).Build(name));
}

void TsHumanOwner::UseItem(uint8_t slot, bool thrown) {
    // The count belongs to the current slot and stops at zero. Throws are counted on their own, so
    // a throw from another slot or an empty one still raises mThrows.
    if (slot == mSlot && mCount > 0) {
        --mCount;
    }
    if (thrown) {
        ++mThrows;
    }
}

std::unique_ptr<HumanMotion> TsHumanRig::MakeHuman() {
    // The controller is given the address of the rig's owner, so it should be destroyed before the
    // rig.
    return std::make_unique<HumanMotion>(&mOwner);
}

TsRigCharacter* TsHumanRig::RigCharacterOf(const HumanMotion& human) {
    // Gives null when the controller has no character yet or has one of another class.
    return dynamic_cast<TsRigCharacter*>(human.GetCharacter());
}

bool TsHumanOwner::GetMannedGunFrame(KvVector3& position, KvMatrix33& rotation) {
    // Without a manned gun both outputs are left untouched, so the caller must look at the result
    // first.
    if (!mManning) {
        return false;
    }
    position = mGunPosition;
    // As a scene node's world rotation: M x p turns a model point into the world.
    rotation.SetIdentity();
    rotation.RotateAxisAngle(KvVector3(0.0f, 0.0f, 1.0f), mGunYaw);
    rotation.Transpose();
    return true;
}

bool TsHumanOwner::GetMannedGunPoint(const KvString& name, KvVector3& point) {
    const auto found = mGunPoints.find(name.Chars() ? name.Chars() : "");
    // A known point is still refused while mManning is false; setting mGunPoints alone is not
    // enough.
    if (!mManning || found == mGunPoints.end()) {
        return false;
    }
    point = found->second;
    return true;
}

// Unlike the manned gun's points, these depend neither on mManning nor on the current slot.
bool TsHumanOwner::GetHeldItemPoint(const KvString& name, KvVector3& point) {
    const auto found = mItemPoints.find(name.Chars() ? name.Chars() : "");
    if (found == mItemPoints.end()) {
        return false;
    }
    point = found->second;
    return true;
}

void TsHumanOwner::GetSlotItem(int32_t slot, int32_t& kind, int32_t& motionType, int32_t& handType) {
    // Any slot outside 0 to 3, such as the default 0xFF, reads as holding nothing, with motion
    // type -1 and hand type 0.
    const bool known = slot >= 0 && slot < 4;
    kind = known ? mSlotKinds[slot] : kHeldNothing;
    motionType = known ? mSlotTypes[slot] : -1;
    handType = known ? mSlotHandTypes[slot] : 0;
}
