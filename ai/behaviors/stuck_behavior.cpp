/*
 * Works a soldier loose by trying one escape move at a time, changing to the next after a second,
 * until his body point is farther from the stuck point than his human's radius.
 */
#include "ai/behaviors/stuck_behavior.h"

#include "ai/soldier/ai_soldier.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"

void StuckBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadVector3(in, mStuckPos);
    mMove = in.ReadI32();
    // A move out of range walks ahead until the cycle comes round: nothing to refuse.
    mMoveTime = in.ReadF32();
    EndRead(in);
}

void StuckBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteVector3(out, mStuckPos);
    out.WriteI32(mMove);
    out.WriteF32(mMoveTime);
}

void StuckBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    // The human the soldier is bound to: the escape moves act through him.
    SimHuman* human = soldier->mHuman;
    // Without an active human there is nobody to move, so it ends and leaves mStuckTime as it was.
    if (!human || !human->IsActive()) {
        *done = 1;
        return;
    }
    *done = 0;
    const float r = human->mCylinder2DRadius;
    const KvVector3 away = soldier->mBodyPoint - mStuckPos;
    if (KvVector3::Dot(away, away) > r * r) {
        soldier->mStuckTime = 0.0f;
        *done = 1;
        return;
    }
    mMoveTime += gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    // Time beyond the second is dropped, not carried over. After move 3 the remainder brings the
    // cycle back to 0.
    if (mMoveTime >= kMoveTime) {
        mMove = (mMove + 1) % kMoveCount;
        mMoveTime = 0.0f;
    }
    // Measured from the stuck point, not from where he stands now, but with the facing he has at
    // this update.
    const KvVector3 ahead = mStuckPos + soldier->mFacing;
    switch (mMove) {
    case 0:
        soldier->PressSidestepLeft();
        break;
    case 1:
        soldier->PressSidestepRight();
        break;
    case 2:
        soldier->BackAwayFrom(ahead);
        break;
    default:
        soldier->MoveToward(ahead, 0, nullptr);
        break;
    }
}
