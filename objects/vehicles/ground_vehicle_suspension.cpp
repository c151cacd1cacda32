// The ground vehicle on the floor: a spring per wheel in fixed steps, or the tracks' contacts, put
// the hull on the ground plane; the body rocks on its springs as the vehicle speeds up and turns.
#include <cmath>

#include "data/files/vehicle_file.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/objects/clock.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "world/primitives/collision_face.h"
#include "world/primitives/floor_triangle.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_scene.h"

namespace {

const KvVector3 kSuspensionUp{0.0f, 0.0f, 1.0f};
const KvVector3 kSuspensionForward{1.0f, 0.0f, 0.0f};
const KvVector3 kSuspensionSide{0.0f, -1.0f, 0.0f};
constexpr float kSuspensionPi = 3.14159265f;
// Five degrees, the furthest a track pitches against the hull.
constexpr float kTrackMaxPitch = kSuspensionPi * 0.027777778f;
// Ten degrees per second.
constexpr float kTrackPitchRate = kSuspensionPi * 0.055555556f;
// One degree of turn within a single frame.
constexpr float kTurnRollMinimum = kSuspensionPi * 0.0055555557f;
// A tilt this far over would put the springs out of reach of the floor.
constexpr float kSuspensionLeastCosine = 0.1f;
constexpr uint32_t kWheelSampleLimit = 1200;

float SuspensionFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

bool SuspensionMoving(const KvVector3& velocity) {
    return std::fabs(velocity.x) > 1e-6f || std::fabs(velocity.y) > 1e-6f || std::fabs(velocity.z) > 1e-6f;
}

// Tyres leave marks on these floor materials.
bool SuspensionMarksFloor(const KvFloorTriangle* triangle) {
    // A missing triangle, face or material ends as id 0, which leaves no marks.
    const KvMaterialRecord* material =
        triangle && triangle->mSourceFace ? triangle->mSourceFace->GetMaterial() : nullptr;
    const uint32_t id = material ? material->mMaterialId : 0;
    return id == 7 || id == 8 || id == 17;
}

// Too short a vector gives zero, which PlaceHull uses to skip corners that span no plane.
KvVector3 SuspensionUnit(const KvVector3& v) {
    const float length = v.Length();
    return length > 1e-9f ? v * (1.0f / length) : KvVector3();
}

} // namespace

// Asks the vehicle's own level first and looks up the level at the probe only when that finds
// nothing. On a miss the triangle is cleared but hit.mHeight is not written, so the caller has to
// supply a height of its own.
bool SimGroundVehicle::FloorUnder(const KvVector3& probe, FloorHit& hit) {
    const KvFloorTriangle* triangle = nullptr;
    float height = 0.0f;
    if (mLevel && mLevel->FindFloorBelow(probe, triangle, height)) {
        hit.mHeight = height;
        hit.mTriangle = triangle;
        return true;
    }
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(probe) : nullptr;
    if (level && level->FindFloorBelow(probe, triangle, height)) {
        hit.mHeight = height;
        hit.mTriangle = triangle;
        return true;
    }
    hit.mTriangle = nullptr;
    return false;
}

// The bottom of the tyre in the world. A spring longer than at rest puts the wheel lower: rest
// position 0.5, rest length 0.4, length 0.5 and radius 0.4 give 0.5 - 0.1 - 0.4 = 0 in model
// space.
KvVector3 SimGroundVehicle::WheelContactPoint(const VehicleWheel& wheel) {
    return ToWorldPoint(
        KvVector3(wheel.mRestPosition.x, wheel.mRestPosition.y,
                  wheel.mRestPosition.z + (wheel.mRestLength - wheel.mLength) - wheel.mRadius));
}

// Fits a plane to the corners, moves the position onto it and turns the hull to its normal and
// facing. Four corners need not share a plane, so the four triangles that each leave out one
// corner are averaged. With all corners at height 2 the normal is (0, 0, 1) and the distance -2; a
// position at height 5 is 3 above the plane and comes down to 2.
void SimGroundVehicle::PlaceHull(const KvVector3 corners[4], const KvVector3& position) {
    // Corners: front left, rear left, front right, rear right.
    const KvVector3& a = corners[0];
    const KvVector3& b = corners[1];
    const KvVector3& c = corners[2];
    const KvVector3& d = corners[3];
    const KvVector3* triples[4][3] = {{&a, &d, &b}, {&a, &c, &b}, {&b, &c, &d}, {&d, &a, &c}};
    KvVector3 normal;
    float distance = 0.0f;
    int32_t planes = 0;
    for (const auto& t : triples) {
        KvVector3 n = SuspensionUnit(KvVector3::Cross(*t[1] - *t[0], *t[2] - *t[0]));
        if (n.LengthSquared() == 0.0f) {
            continue;
        }
        // The sum needs normals that point up, whichever way round the corners run. The flip comes
        // before the distance, whose sign depends on it.
        if (n.z < 0.0f) {
            n = n * -1.0f;
        }
        normal = normal + n;
        distance += -KvVector3::Dot(n, *t[0]);
        ++planes;
    }
    normal = SuspensionUnit(normal * (1.0f / static_cast<float>(planes > 0 ? planes : 1)));
    if (planes == 0 || normal.LengthSquared() == 0.0f) {
        return;
    }
    distance /= static_cast<float>(planes);
    const KvQuaternion tilt(kSuspensionUp, normal);
    const KvQuaternion yaw(kSuspensionUp, mCurrentState.mFacing);
    KvQuaternion turn;
    QuaternionMultiply(turn, tilt, yaw);
    // The move follows the normal, so on a slope x and y shift too. It is worked out before
    // anything is stored, because position can be a reference to mCurrentState.mPosition itself.
    const KvVector3 onPlane = position - normal * (KvVector3::Dot(normal, position) + distance);
    mCurrentState.mPosition = onPlane;
    mWorldPosition = onPlane;
    if (mSceneNode) {
        mSceneNode->SetLocalTransform(onPlane, turn, mSceneNode->GetLocalScale());
    }
    MarkTransformDirty();
}

// Runs the springs in steps of kSuspensionStep. Time left over counts as a whole step, and one
// step runs even at zero time: time for 2.5 steps gives three calls. The result tells whether the
// last step found the wheels settled, which WheeledSubStep counts only at a standstill.
bool SimGroundVehicle::FollowTerrainWheeled() {
    if (!HasSuspension() || !mWheeled) {
        return false;
    }
    float remaining = SuspensionFrameTime();
    if (!std::isfinite(remaining) || remaining < 0.0f) {
        remaining = 0.0f;
    }
    // A frame is integrated as at most a second.
    remaining = remaining > 1.0f ? 1.0f : remaining;
    int32_t settled = 0;
    bool last = false;
    while (!last) {
        if (remaining > kSuspensionStep) {
            remaining -= kSuspensionStep;
        } else {
            last = true;
        }
        settled = WheeledSubStep(mCurrentState.mPosition);
    }
    return settled == mWheels.GetCount();
}

// One spring step for the wheels, then one placing of the hull, so that the wheels are all
// measured from the same pose. The floor height gives the length each spring needs, that drives
// its velocity and new length, and the corner wheels set the height of the hull.
int32_t SimGroundVehicle::WheeledSubStep(const KvVector3& start) {
    const bool moving = SuspensionMoving(mCurrentState.mVelocity);
    KvVector3 up;
    GetWorldOrientation().RotateVector(up, kSuspensionUp);
    float cosine = KvVector3::Dot(kSuspensionUp, SuspensionUnit(up));
    cosine = cosine < kSuspensionLeastCosine ? kSuspensionLeastCosine : cosine;
    const float strength = mVehicleData->mSuspensionStrength;
    const float wheelMass = mVehicleData->mWheelMass;
    const int32_t n = mWheels.GetCount();
    // The wheels run down the left side, then the right, to match PlaceHull's corners: six wheels
    // give 0, 2, 3 and 5.
    const int32_t cornerIndex[4] = {0, n / 2 - 1, n / 2, n - 1};
    KvVector3 corners[4];
    int32_t settled = 0;
    for (int32_t i = 0; i < n; ++i) {
        VehicleWheel& wheel = mWheels[i];
        const bool corner =
            i == cornerIndex[0] || i == cornerIndex[1] || i == cornerIndex[2] || i == cornerIndex[3];
        const KvVector3 contact = WheelContactPoint(wheel);
        const KvVector3 probe = contact + kSuspensionUp;
        FloorHit floor;
        // Over a hole the tyre's own bottom stands in for the floor, so the spring does not reach
        // down.
        if (!FloorUnder(probe, floor)) {
            floor.mHeight = contact.z;
        }
        const float anchorHeight = ToWorldPoint(wheel.mAnchor).z;
        // Dividing by the cosine turns the vertical gap into a length along the leaning spring:
        // gap 0.9, cosine 0.9 and radius 0.4 need 1.0 - 0.4 = 0.6.
        float need = (anchorHeight - floor.mHeight) / cosine - wheel.mRadius;
        // A positive velocity shortens the spring, a negative one lengthens it. Here and in the
        // next test a need that lies against the present motion is put off until the spring turns
        // back by itself; a deflating wheel may lengthen at once.
        if (!wheel.mDeflating && need > wheel.mLength && wheel.mSpringVelocity > 0.0f) {
            need = wheel.mLength;
        }
        if (need < wheel.mLength && wheel.mSpringVelocity < 0.0f) {
            need = wheel.mLength;
        }
        // The spring stays within one wheel radius of rest: rest length 0.5 and radius 0.4 turn a
        // need of 1.2 into 0.9.
        if (std::fabs(need - wheel.mRestLength) > wheel.mRadius) {
            need = need > wheel.mRestLength ? wheel.mRestLength + wheel.mRadius
                                            : wheel.mRestLength - wheel.mRadius;
        }
        float damping = 0.01f;
        if (std::fabs(need - wheel.mRestLength) <= 0.002499f) {
            need = wheel.mRestLength;
            damping = 0.1f;
        }
        wheel.mSpringVelocity -= wheel.mSpringVelocity * damping;
        wheel.mHeightSum += need;
        wheel.mSampleCount += 1;
        const float mean = wheel.mHeightSum / static_cast<float>(wheel.mSampleCount);
        float reference = wheel.mRestLength;
        // At a standstill a wheel whose need stays close to its mean has settled. Its spring then
        // works around that mean instead of the rest length, so the vehicle can stand still on
        // uneven floor.
        if (!moving) {
            const float tolerance = corner ? 0.02f : 0.06f;
            if (std::fabs(mean - need) <= tolerance) {
                wheel.mSpringVelocity = wheel.mDeflating ? wheel.mSpringVelocity * 0.9f : 0.0f;
                ++settled;
                reference = mean;
            }
        }
        // Going on from the mean as a single sample lets new lengths count again: the next one
        // weighs half.
        if (wheel.mSampleCount > kWheelSampleLimit) {
            wheel.mHeightSum = mean;
            wheel.mSampleCount = 1;
        }
        float d = need - reference;
        d = std::fabs(d) <= 1e-6f ? 0.0f : d;
        const float a = d * strength / wheelMass;
        wheel.mSpringVelocity += (a - a * kSuspensionStep * 0.15f) * kSuspensionStep;
        wheel.mLength = need - wheel.mSpringVelocity * kSuspensionStep;
        KvVector3 lowered = wheel.mNodeBasePosition;
        lowered.z -= wheel.mLength - wheel.mRestLength;
        if (wheel.mNode) {
            wheel.mNode->SetLocalTransform(lowered, wheel.mNode->GetLocalOrientation(),
                                           wheel.mNode->GetLocalScale());
        }
        if (wheel.mTyreTrack) {
            gIOruEffectsMgr->SetEffectPoint(wheel.mTyreTrack, lowered - kSuspensionUp * wheel.mRadius);
            SwitchTrail(wheel.mTyreTrack, moving && SuspensionMarksFloor(floor.mTriangle));
        }
        // No early exit, since one wheel can be two corners: two wheels give the indices 0, 0, 1
        // and 1.
        for (int32_t k = 0; k < 4; ++k) {
            if (i == cornerIndex[k]) {
                // Floor 2, a spring 0.05 over its rest length and a tyre 0.1 under its full radius
                // put the corner at 2 + 0.05 - 0.1 = 1.95.
                corners[k] = KvVector3(probe.x, probe.y,
                                       floor.mHeight + (wheel.mLength - wheel.mRestLength) -
                                           (wheel.mRestRadius - wheel.mRadius));
            }
        }
    }
    PlaceHull(corners, start);
    return settled;
}

// Stands the hull on its springs at their present lengths, leaving their velocities and running
// means alone.
void SimGroundVehicle::SettleOnGround() {
    if (!mWheeled || !HasSuspension()) {
        return;
    }
    const int32_t n = mWheels.GetCount();
    const int32_t cornerIndex[4] = {0, n / 2 - 1, n / 2, n - 1};
    KvVector3 corners[4];
    for (int32_t k = 0; k < 4; ++k) {
        const VehicleWheel& wheel = mWheels[cornerIndex[k]];
        const KvVector3 contact = WheelContactPoint(wheel);
        const KvVector3 probe = contact + kSuspensionUp;
        FloorHit floor;
        if (!FloorUnder(probe, floor)) {
            floor.mHeight = contact.z;
        }
        corners[k] = KvVector3(probe.x, probe.y,
                               floor.mHeight + (wheel.mLength - wheel.mRestLength) -
                                   (wheel.mRestRadius - wheel.mRadius));
    }
    PlaceHull(corners, mCurrentState.mPosition);
}

// Takes the floor under two contacts of each track, probing from ten units above the hull; a miss
// counts as the hull's own height. The hull is placed before the tracks pitch, because PitchTrack
// maps the contacts to the world again to compare them with the floor.
void SimGroundVehicle::FollowTerrainTracked() {
    if (mWheeled || mTracks.GetCount() < 2 || !mTracks[0].mNode || !mTracks[1].mNode) {
        return;
    }
    KvVector3 floors[4];
    for (int32_t t = 0; t < 2; ++t) {
        for (int32_t c = 0; c < 2; ++c) {
            const KvVector3 world = ToWorldPoint(mTracks[t].mContactPoints[c]);
            const KvVector3 probe(world.x, world.y, mCurrentState.mPosition.z + 10.0f);
            FloorHit floor;
            floors[t * 2 + c] = KvVector3(
                world.x, world.y, FloorUnder(probe, floor) ? floor.mHeight : mCurrentState.mPosition.z);
        }
    }
    PlaceHull(floors, mCurrentState.mPosition);
    for (int32_t t = 0; t < 2; ++t) {
        PitchTrack(mTracks[t], floors[t * 2], floors[t * 2 + 1]);
    }
}

void SimGroundVehicle::PitchTrack(VehicleTrack& track, const KvVector3& firstFloor,
                                  const KvVector3& secondFloor) {
    const KvVector3 g = SuspensionUnit(firstFloor - secondFloor);
    const KvVector3 c =
        SuspensionUnit(ToWorldPoint(track.mContactPoints[0]) - ToWorldPoint(track.mContactPoints[1]));
    float cosine = KvVector3::Dot(g, c);
    // Rounding can carry the product of two unit vectors just past 1, where acos gives no number.
    cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
    float target = std::acos(cosine);
    if (!std::isfinite(target) || std::fabs(target) <= 1e-6f) {
        track.mPitch = 0.0f;
        track.mNode->SetLocalTransform(track.mNode->GetLocalPosition(), KvQuaternion(),
                                       track.mNode->GetLocalScale());
        return;
    }
    target = target > kTrackMaxPitch ? kTrackMaxPitch : target;
    float ga = g.x;
    float gb = g.y;
    float ca = c.x;
    float cb = c.y;
    if (std::fabs(g.x) >= 0.5f) {
        ga = g.y, gb = g.z, ca = c.y, cb = c.z;
    } else if (std::fabs(g.y) >= 0.5f) {
        ga = g.x, gb = g.z, ca = c.x, cb = c.z;
    }
    if (ca * gb - ga * cb < 0.0f) {
        target = -target;
    }
    // In 0.1 s the pitch moves one degree at most and stops on its target: from 4.5 degrees toward
    // 5 it ends at 5, not 5.5.
    const float step = SuspensionFrameTime() * kTrackPitchRate;
    if (target >= track.mPitch) {
        track.mPitch = track.mPitch + step > target ? target : track.mPitch + step;
    } else {
        track.mPitch = track.mPitch - step < target ? target : track.mPitch - step;
    }
    track.mNode->SetLocalTransform(track.mNode->GetLocalPosition(),
                                   KvQuaternion(kSuspensionSide, track.mPitch), track.mNode->GetLocalScale());
}

// Turns the body about its origin without moving it. Pushes from speed and turning and the pull of
// the springs add up in torque, which is already divided by inertia and so acts as an angular
// acceleration.
void SimGroundVehicle::UpdateBodySway() {
    const float dt = SuspensionFrameTime();
    if (!(dt > 0.0f) || !mBodyNode || !HasSuspension()) {
        return;
    }
    const float bodyMass = mVehicleData->mBodyMass;
    const KvVector3 lever = kSuspensionUp * 0.5f;
    const float leverSquared = lever.LengthSquared();
    KvVector3 torque;
    bool pushed = false;
    const float speed = mCurrentState.mSpeed;
    const float before = mPreviousState.mSpeed;
    if (speed != before) {
        KvVector3 direction =
            (mCurrentState.mThrottle & 1u) ? kSuspensionForward : kSuspensionForward * -1.0f;
        // Speeding up pushes the body against the direction of travel, slowing down pushes it
        // along.
        if (before < speed) {
            direction = direction * -1.0f;
        }
        float magnitude = std::fabs(speed - before) * (mWheeled ? 50.0f : 200.0f);
        if (!mWheeled) {
            // Each state counts its own time, so the pushes after the jolt last 0.5 s and the
            // settling 0.2 s more.
            if (mSwayState == 0) {
                if ((mPreviousState.mThrottle & 3u) == 0) {
                    magnitude = 2000.0f;
                    mSwayState = 1;
                    mSwayTimer = 0.0f;
                } else {
                    magnitude = 0.0f;
                }
            } else if (mSwayState == 1) {
                if (mSwayTimer >= 0.5f) {
                    mSwayState = 2;
                    mSwayTimer = 0.0f;
                    magnitude = 0.0f;
                }
            } else if (mSwayTimer >= 0.2f) {
                mSwayState = 0;
                mSwayTimer = 0.0f;
            }
        }
        if (magnitude > 0.0f) {
            torque =
                torque + KvVector3::Cross(lever, direction * magnitude) * (1.0f / (bodyMass * leverSquared));
            pushed = true;
        }
        // The timer runs only while the speed changes. A frame at constant speed sets it back to
        // zero but keeps mSwayState, so a state's time has to pass in one unbroken run.
        mSwayTimer += dt;
    } else {
        mSwayTimer = 0.0f;
    }
    if (mWheeled) {
        float d = mPreviousState.mFacing - mCurrentState.mFacing;
        // Takes the short way round: from 3.1 to -3.1 the difference 6.2 becomes about -0.083.
        if (std::fabs(d) > kSuspensionPi) {
            d = d > 0.0f ? d - 2.0f * kSuspensionPi : d + 2.0f * kSuspensionPi;
        }
        if (std::fabs(d) >= kTurnRollMinimum) {
            KvVector3 axis = kSuspensionSide;
            if (d < 0.0f) {
                axis = axis * -1.0f;
                d = -d;
            }
            torque =
                torque + KvVector3::Cross(lever, axis * (d * 100.0f)) * (1.0f / (bodyMass * leverSquared));
            pushed = true;
        }
    }
    const float share = bodyMass / static_cast<float>(mAnchors.GetCount());
    const KvVector3 bodyOrigin = mBodyNode->GetLocalPosition();
    for (const SuspensionAnchor& anchor : mAnchors) {
        const KvVector3 arm = anchor.mBodyPoint - bodyOrigin;
        const KvVector3 body = BodyToModel(arm);
        float stretch = (body - anchor.mLowerPoint).Length() - anchor.mRestLength;
        stretch = std::fabs(stretch) <= 1e-6f ? 0.0f : stretch;
        const float inertia = share * (arm.x * arm.x + arm.y * arm.y);
        // An anchor straight above or below the origin has no leverage, and dividing by its
        // inertia would fail.
        if (inertia <= 1e-9f) {
            continue;
        }
        // A stretched spring pulls its corner of the body down, a compressed one pushes it up.
        const KvVector3 force = kSuspensionUp * -(stretch * mVehicleData->mSuspensionStrength);
        torque = torque + KvVector3::Cross(arm, force) * (1.0f / inertia);
    }
    mBodyAngularVelocity = mBodyAngularVelocity + (torque - torque * (dt * 0.1f)) * dt;
    if (!pushed) {
        mBodyAngularVelocity = mBodyAngularVelocity - mBodyAngularVelocity * (dt * 0.6f);
    }
    const KvVector3 turn = mBodyAngularVelocity * dt;
    const float angle = turn.Length();
    KvQuaternion rotation;
    if (angle > 0.0f && std::isfinite(angle)) {
        const KvQuaternion step(turn * (1.0f / angle), angle);
        QuaternionMultiply(rotation, step, mBodyNode->GetLocalOrientation());
    } else if (!std::isfinite(angle)) {
        // Clearing the velocity keeps a bad number out of the next frame; the body goes back to
        // its default orientation.
        mBodyAngularVelocity = KvVector3();
    }
    mBodyNode->SetLocalTransform(bodyOrigin, rotation, mBodyNode->GetLocalScale());
}
