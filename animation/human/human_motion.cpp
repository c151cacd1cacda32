#include "animation/human/human_motion.h"

#include "foundation/files/file_data.h"

namespace {

// Walking and running speeds of the stand-in, metres a second.
constexpr float kMotionWalkSpeed = 1.4f;
constexpr float kMotionRunSpeed = 3.2f;
constexpr float kMotionBackwardSpeed = 1.0f;
constexpr float kMotionSidestepSpeed = 1.0f;

// Bits of the soldier's input flags the stand-in reads.
constexpr uint16_t kMotionForward = 0x1;
constexpr uint16_t kMotionBackward = 0x2;
constexpr uint16_t kMotionSidestepLeft = 0x4;
constexpr uint16_t kMotionSidestepRight = 0x8;
constexpr uint16_t kMotionRun = 0x10;
constexpr uint16_t kMotionPeek = 0x40 | 0x80;

} // namespace

void HumanMotion::Update() {
    if (!mRootSpeedFromInput) {
        return;
    }
    float forward = 0.0f;
    if (mInputFlags & kMotionForward) {
        forward = (mInputFlags & kMotionRun) ? kMotionRunSpeed : kMotionWalkSpeed;
    } else if (mInputFlags & kMotionBackward) {
        forward = -kMotionBackwardSpeed;
    }
    float sideways = 0.0f;
    // Left is +y: the right axis is -y.
    if (mInputFlags & kMotionSidestepLeft) {
        sideways = kMotionSidestepSpeed;
    } else if (mInputFlags & kMotionSidestepRight) {
        sideways = -kMotionSidestepSpeed;
    }
    if (mPosture == 3) {
        forward = sideways = 0.0f;
    }
    mRootSpeed = KvVector3(forward, sideways, 0.0f);
}

bool HumanMotion::IsPeeking() const {
    return (mInputFlags & kMotionPeek) != 0;
}

bool HumanMotion::Load(const KvArray<KvString>& modelNames) {
    mCharacter.mPartModels.clear();
    KvFileData* files = GetFileData();
    for (const KvString& name : modelNames) {
        // Only the bare name counts: a model is whatever the data sources hold under it.
        KvString found;
        const KvString bare = KvFileName(name).GetFileName();
        if (files && !bare.IsEmpty()) {
            const int32_t id = files->Register(bare);
            files->FindFile(id);
            const KvFileRecord* record = files->GetRecord(id);
            if (record && record->mFound) {
                found = record->mPath;
            }
        }
        mCharacter.mPartModels.push_back(found);
    }
    return !mCharacter.mPartModels.empty();
}
