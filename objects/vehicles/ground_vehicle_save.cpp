// The ground vehicle's own part of a saved game, after the vehicle's: the springs, tyres, tracks,
// engine, body pose and sway. The wheel and track counts come from the model, not the stream.
#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/matrix33.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/vehicles/sim_ground_vehicle.h"

namespace {

// Stops at the first NaN or infinity and returns false; a count of zero passes.
bool GroundSaveFinite(const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// The stream holds no counts or field tags, so the order and width of these writes are the whole
// format. Read takes the fields in the same order, and a change to one must be made in the other.
void SimGroundVehicle::Write(KvBinaryWriter& out) const {
    SimVehicle::Write(out);
    out.WriteI32(mMaterial14Hits);
    out.WriteU8(mWheelsSettled);
    for (const VehicleWheel& wheel : mWheels) {
        out.WriteF32(wheel.mLength);
        out.WriteF32(wheel.mSpringVelocity);
        out.WriteF32(wheel.mRadius);
        out.WriteF32(wheel.mSteerAngle);
        out.WriteF32(wheel.mSpinAngle);
        out.WriteU8(wheel.mFlat);
        out.WriteU8(wheel.mDeflating);
        out.WriteF32(wheel.mDeflateStart);
        out.WriteF32(wheel.mHeightSum);
        out.WriteU32(wheel.mSampleCount);
    }
    for (const VehicleTrack& track : mTracks) {
        out.WriteF32(track.mPitch);
        out.WriteF32(track.mReserved);
    }
    // This byte tells Read whether the two engine fields follow, so the rest of the record stays
    // aligned even if the model gained or lost its block.
    out.WriteU8(mHasEngineBlock);
    if (mHasEngineBlock) {
        out.WriteF32(mEngineHealth);
        out.WriteU8(mEngineBurning);
    }
    // Nine terms are written even when there is no body node, because Read takes nine without
    // asking.
    KvMatrix33 body;
    // The exact comparison is intended. Going from matrix to quaternion and back can change the
    // last bits, so an untouched body returns the very floats it was loaded with.
    if (mBodyNode && mBodyNode->GetLocalOrientation() == mLoadedBodyTurn) {
        // The matrix read is written back while the body has not turned since.
        body = mLoadedBodyMatrix;
    } else if (mBodyNode) {
        body.SetFromQuaternion(mBodyNode->GetLocalOrientation());
    }
    for (const float term : body.m) {
        out.WriteF32(term);
    }
    out.WriteF32(mBodyAngularVelocity.x);
    out.WriteF32(mBodyAngularVelocity.y);
    out.WriteF32(mBodyAngularVelocity.z);
    out.WriteI32(mSwayState);
    out.WriteF32(mSwayTimer);
    out.WriteI32(mLurchState);
    out.WriteF32(mLurchStart);
    out.WriteU8(mLurchForwardFirst);
}

// Works in two passes: everything is read into locals and checked once, then copied to the
// members. The stream's state is not tested after each field, so no member may be set before that
// check.
void SimGroundVehicle::Read(KvBinaryReader& in) {
    SimVehicle::Read(in);
    if (!in.Ok()) {
        return;
    }
    // Read whole before any of it is taken, so a short record changes nothing of the vehicle.
    const int32_t hits = in.ReadI32();
    const uint8_t settled = in.ReadU8();
    KvArray<VehicleWheel> wheels(mWheels.GetCount() > 0 ? mWheels.GetCount() : 1);
    for (const VehicleWheel& kept : mWheels) {
        // Starting from the live wheel keeps the fields the stream does not carry, since the whole
        // wheel is assigned back later.
        VehicleWheel wheel = kept;
        wheel.mLength = in.ReadF32();
        wheel.mSpringVelocity = in.ReadF32();
        wheel.mRadius = in.ReadF32();
        wheel.mSteerAngle = in.ReadF32();
        wheel.mSpinAngle = in.ReadF32();
        wheel.mFlat = in.ReadU8() ? 1 : 0;
        wheel.mDeflating = in.ReadU8() ? 1 : 0;
        wheel.mDeflateStart = in.ReadF32();
        wheel.mHeightSum = in.ReadF32();
        wheel.mSampleCount = in.ReadU32();
        wheels.Add(wheel);
    }
    float pitches[2][2] = {};
    for (int32_t i = 0; i < mTracks.GetCount() && i < 2; ++i) {
        pitches[i][0] = in.ReadF32();
        pitches[i][1] = in.ReadF32();
    }
    // The saved flag, not mHasEngineBlock, decides how many bytes are taken. Without the fields,
    // the locals keep the vehicle's present values.
    const uint8_t engine = in.ReadU8();
    float engineHealth = mEngineHealth;
    uint8_t burning = mEngineBurning;
    if (engine) {
        engineHealth = in.ReadF32();
        burning = in.ReadU8() ? 1 : 0;
    }
    KvMatrix33 body;
    for (float& term : body.m) {
        term = in.ReadF32();
    }
    float sway[3];
    for (float& v : sway) {
        v = in.ReadF32();
    }
    const int32_t swayState = in.ReadI32();
    const float swayTimer = in.ReadF32();
    const int32_t lurchState = in.ReadI32();
    const float lurchStart = in.ReadF32();
    const uint8_t lurchForward = in.ReadU8();
    // A NaN can be read without any stream error, and would then spread through the spring and
    // sway sums, so values are tested as well as the stream.
    bool finite = GroundSaveFinite(body.m, 9) && GroundSaveFinite(sway, 3) && std::isfinite(engineHealth) &&
                  std::isfinite(swayTimer) && std::isfinite(lurchStart);
    for (const VehicleWheel& wheel : wheels) {
        const float values[] = {wheel.mLength,    wheel.mSpringVelocity, wheel.mRadius,   wheel.mSteerAngle,
                                wheel.mSpinAngle, wheel.mDeflateStart,   wheel.mHeightSum};
        finite = finite && GroundSaveFinite(values, 7);
    }
    if (!in.Ok() || !finite) {
        KvLog("SimGroundVehicle: ", KvSimController::mName, ": my saved record in ", in.Source(),
              " is damaged before offset ", static_cast<uint32_t>(in.Position()), "\n");
        // The base class has already taken its part by now, so its placement is undone here.
        // SetFailed then tells the caller, even when every byte was present and only a value was
        // bad.
        UndoLoadPlacement();
        in.SetFailed();
        return;
    }
    mMaterial14Hits = hits;
    mWheelsSettled = settled ? 1 : 0;
    for (int32_t i = 0; i < mWheels.GetCount(); ++i) {
        mWheels[i] = wheels[i];
    }
    for (int32_t i = 0; i < mTracks.GetCount() && i < 2; ++i) {
        mTracks[i].mPitch = pitches[i][0];
        mTracks[i].mReserved = pitches[i][1];
    }
    // The scrolling period is not saved; it is worked out again from the current velocity and
    // throttle.
    RestartTrackScrolling();
    // A model that lost its engine block since the save keeps none.
    if (mHasEngineBlock && engine) {
        // In the opposite case, a block now but none in the record, the present health and burning
        // flag stay.
        mEngineHealth = engineHealth;
        mEngineBurning = burning;
    }
    if (mBodyNode) {
        KvQuaternion turn;
        turn.SetFromMatrix(body);
        mBodyNode->SetLocalTransform(mBodyNode->GetLocalPosition(), turn, mBodyNode->GetLocalScale());
        mLoadedBodyMatrix = body;
        // Read back from the node rather than copied from turn, so Write compares against exactly
        // what the node reports.
        mLoadedBodyTurn = mBodyNode->GetLocalOrientation();
    }
    mBodyAngularVelocity = KvVector3(sway[0], sway[1], sway[2]);
    mSwayState = swayState;
    mSwayTimer = swayTimer;
    mLurchState = lurchState;
    mLurchStart = lurchStart;
    mLurchForwardFirst = lurchForward ? 1 : 0;
}
