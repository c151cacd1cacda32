// The ground vehicle under fire: its own shots' sounds, lurch and shake; what shots and blasts
// do to it, decided where the hit is evaluated and sent to every machine in one message; and its
// destruction.
#include <cmath>
#include <string>

#include "data/files/explosion_data.h"
#include "data/files/gun_file.h"
#include "data/files/vehicle_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/plane.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "simulation/camera/sim_camera.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr float kDamagePi = 3.14159265f;
constexpr float kRecoilFrontCone = kDamagePi * 0.25f;
constexpr float kRecoilRearCone = kDamagePi * 0.75f;
// Armour this strong is never rolled against.
constexpr float kImmuneArmour = 1000.0f;
constexpr int32_t kWeakSpotMaterial = 14;
constexpr int32_t kWeakSpotHits = 10;
constexpr float kBlastDamage = 30.0f;
constexpr float kShakeReach = 30.0f;
constexpr uint8_t kGroundDamageGroup = 1;
// Occupants whose middle spine lies this near an outright blast die with the vehicle.
constexpr int32_t kOccupantBlastBone = 3;
constexpr float kOccupantBlastReach = 2.0f;
// The effect catalogue's main-gun muzzle flash and the light it throws, and how long the light
// shows.
constexpr int32_t kMuzzleEffectKind = 52;
constexpr float kMuzzleEffectValues[9] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
constexpr int32_t kMuzzleLightKind = 0;
constexpr float kMuzzleLightValues[9] = {0.0f, 0.0f, 0.0f, 20.0f, 20.0f, 0.1f, 25.0f, 0.0f, 0.0f};
constexpr float kMuzzleLightSeconds = 1.3f;
// An impact effect set off the hull, so that it is not buried in it.
constexpr float kImpactOffset = 0.2f;

float DamageNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

void GroundDamageAddVector(KvGameMessage* message, const KvVector3& v) {
    message->AddFloat3(v.x, v.y, v.z);
}

// The distance along the ray at which it enters the box, or -1 when it misses.
float DamageRayEntersBox(const KvBoundingBox& box, const KvVector3& origin, const KvVector3& direction) {
    // Near keeps the latest entry and far the earliest exit over the three axes; the ray misses
    // once near passes far. For a box from 0 to 2 on each axis, a ray from (-3, 1, 1) along +x
    // enters at 3 and leaves at 5, so the result is 3.
    float near = -3.4e38f;
    float far = 3.4e38f;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {box.mMin.x, box.mMin.y, box.mMin.z};
    const float hi[3] = {box.mMax.x, box.mMax.y, box.mMax.z};
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to these two faces would divide by almost nothing, so the origin alone
        // decides: outside them is a miss, between them the axis sets no limit.
        if (std::fabs(d[axis]) < 1e-9f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis]) {
                return -1.0f;
            }
            continue;
        }
        float t0 = (lo[axis] - o[axis]) / d[axis];
        float t1 = (hi[axis] - o[axis]) / d[axis];
        if (t0 > t1) {
            const float t = t0;
            t0 = t1;
            t1 = t;
        }
        near = t0 > near ? t0 : near;
        far = t1 < far ? t1 : far;
        if (near > far) {
            return -1.0f;
        }
    }
    // Negative too when the origin is inside the box or the box lies behind, so callers must test
    // for a value above 0 and not for -1.
    return near;
}

} // namespace

void SimGroundVehicle::DrawShotTracer(int32_t index, const KvVector3& direction) {
    (void)direction;
    Fire(index);
}

// Shows one shot and decides no damage. A firearm without a projectile ends after its tracer;
// anything else goes on to the lurch, the flash and light, the sound and the camera shake.
void SimGroundVehicle::Fire(int32_t slot) {
    const InventoryItem item = GetInventoryItem(static_cast<int8_t>(slot));
    const KvVector3 muzzle = GetMuzzlePosition(slot);
    KvSimRoom* room = RoomOfPoint(muzzle, 2.0f);
    // A plain gun shows its tracer; a gun that launches a shell is the main gun.
    if (item.mKind == ItemKind::Firearm && item.mProjectile.Length() == 0) {
        if (IsTracerDue(slot)) {
            gIOruSimulationMgr->SpawnTracerEffect(room, muzzle, GetMuzzleDirection(slot), this);
        }
        return;
    }
    const KvVector3 aim = GetMuzzleDirection(slot);
    const float now = DamageNow();
    if (mRecoilLurch) {
        KvVector3 flat(aim.x, aim.y, 0.0f);
        const float length = flat.Length();
        if (length > 1e-6f) {
            flat = flat * (1.0f / length);
            float cosine = KvVector3::Dot(flat, GetFacingDirection());
            // Rounding can carry the product of two unit vectors just past 1, where acos gives NaN
            // and both cone tests would fail.
            cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
            const float angle = std::acos(cosine);
            if (angle <= kRecoilFrontCone || angle >= kRecoilRearCone) {
                mLurchState = 1;
                mLurchStart = now;
                // A shot 30 degrees off the facing sets 0 and one at 150 degrees sets 1; at 90
                // degrees the lurch state is left as it was.
                mLurchForwardFirst = angle >= kRecoilRearCone ? 1 : 0;
            }
        }
    }
    KvRenderRoom* render = room ? room->mRenderRoom : nullptr;
    // The last shot's flash and light go before this one's come.
    gIOruEffectsMgr->DestroyEffect(mMuzzleEffect, nullptr);
    gIOruEffectsMgr->DestroyEffect(mMuzzleLight, nullptr);
    mMuzzleEffect = gIOruEffectsMgr->CreateParticleEffect(muzzle, aim, kMuzzleEffectKind, nullptr, render,
                                                          kMuzzleEffectValues);
    mMuzzleLight = gIOruEffectsMgr->CreateProjectileLight(muzzle, muzzle, kMuzzleLightKind, nullptr, nullptr,
                                                          render, kMuzzleLightValues);
    gIOruEffectsMgr->SetEffectDuration(mMuzzleLight, kMuzzleLightSeconds);
    const uint16_t roomId = room ? room->mId : kSoundRoomNone;
    // Indexed by mTrackedType, so the table needs an entry for each value up to kTrackedNone; null
    // means no sound.
    static const char* const kFiringSounds[] = {nullptr,         nullptr,         "w_abramfire.wav", nullptr,
                                                "w_t72fire.wav", "w_t80fire.wav", nullptr,           nullptr};
    if (mTrackedType == kTrackedMobileHowitzer) {
        gIOruSoundMgr->PlaySoundAtDelayed("w_howitzer_sf.wav", muzzle, roomId, 0.0f);
        const float along = GetGlobalRandom().RangeFloat(80.0f, 120.0f);
        // The second sound is placed along the aim with its height capped: from z 2 with an aim
        // rising 0.5 per unit, 100 units on would be z 52 and becomes 20, while x and y stay.
        KvVector3 flight = muzzle + aim * along;
        flight.z = flight.z > 20.0f ? 20.0f : flight.z;
        gIOruSoundMgr->PlaySoundAtDelayed("w_midairtank.wav", flight, kSoundRoomNotLookedUp, 0.25f);
    } else if (mTrackedType >= 0 && mTrackedType <= kTrackedNone && kFiringSounds[mTrackedType]) {
        gIOruSoundMgr->PlaySoundAtDelayed(kFiringSounds[mTrackedType], muzzle, roomId, 0.0f);
    }
    if (SimCamera* camera = gIOruSimulationMgr->GetSimCamera()) {
        // The shake fades evenly with distance: 15 units away its strength is 0.5 * 0.1 = 0.05.
        const float d = (camera->GetPosition() - muzzle).Length();
        if (d < kShakeReach) {
            camera->Shake((kShakeReach - d) / kShakeReach * 0.1f, 1.0f, 0.1f);
        }
    }
}

// Returns the first wheel by index whose centre lies within its rest radius plus 0.1 of the point,
// or -1. Flat wheels are passed over, so a hit on a flat tyre counts as a hit on no wheel.
int32_t SimGroundVehicle::StruckWheel(const KvVector3& point) {
    for (int32_t i = 0; i < mWheels.GetCount() && i < kHitWheels; ++i) {
        const VehicleWheel& wheel = mWheels[i];
        if (wheel.mFlat || !wheel.mNode) {
            continue;
        }
        const KvVector3 centre = ToWorldPoint(wheel.mNode->GetLocalPosition());
        const float reach = wheel.mRestRadius + 0.1f;
        if ((point - centre).LengthSquared() <= reach * reach) {
            return i;
        }
    }
    return -1;
}

// Adds kHitDestroyed when wheels 0 and n / 2 are both gone, flat already or flattened by this hit.
// With six wheels these are 0 and 3: if 0 is flat and the flags hold 0x40 << 3 = 0x200, the
// vehicle is destroyed.
uint16_t SimGroundVehicle::FrontTyreRule(uint16_t flags) const {
    const int32_t n = mWheels.GetCount();
    if (!mWheeled || n < 4) {
        return flags;
    }
    const auto gone = [&](int32_t i) {
        return mWheels[i].mFlat || (i < kHitWheels && (flags & (0x40u << i)) != 0);
    };
    return gone(0) && gone(n / 2) ? static_cast<uint16_t>(flags | kHitDestroyed) : flags;
}

// Judges one shot: works out its force p, rolls it against the armour, looks for a struck engine
// block or wheel, and posts the outcome as flags. Hit points, engine health and the weak spot
// count change here and are not sent; tyres, fire and destruction wait for ApplyHitResult.
void SimGroundVehicle::ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                                    const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                                    const KvVector3& direction, float& energy) {
    (void)shooter;
    uint16_t flags = kHitShotPart;
    const int32_t material = GetHitCodeMaterial(part);
    const GunFile* gun =
        gunId >= 0 && gunId <= 0xFFFF ? gIOruDataMgr->GetGun(static_cast<uint16_t>(gunId)) : nullptr;
    float p = 0.0f;
    if (gun) {
        const float* vc = gun->mVelocityCoefficients;
        // With velocity coefficients 800, -1, 0 and kill coefficients 0.01, 0.0001, a distance of
        // 100 gives s = 700 and p = 7 + 49 = 56 at energy 1.
        const float s = vc[0] + vc[1] * distance + vc[2] * distance * distance;
        p = (s * gun->mKillCoefficients[0] + s * s * gun->mKillCoefficients[1]) * energy;
    }
    // The vehicle stops the shot: the caller's energy is cleared, but not before p has used it.
    energy = 0.0f;
    if (p > 0.0f && material == kWeakSpotMaterial) {
        // Counted before the armour roll, so ten such hits destroy the vehicle even if none gets
        // through.
        ++mMaterial14Hits;
        if (mMaterial14Hits >= kWeakSpotHits) {
            flags = kHitShotPart | kHitDestroyed | kHitWeakSpot;
        }
    }
    // Armour from 1000 up skips the roll but not the post below, so such a vehicle can still lose
    // tyres or fall to its weak spot.
    if (mArmour < kImmuneArmour) {
        // Written this way round, the test also turns away NaN, and it keeps the division below
        // from zero.
        if (!(p > 0.0f)) {
            return;
        }
        // The chance to get through grows with p: armour 20 against p 50 gives 0.6, so a roll up
        // to 0.6 costs a hit point. With p below the armour the ratio is negative.
        const float ratio = 1.0f - mArmour / p;
        if (GetGlobalRandom().NextUnit() <= ratio) {
            mHitPoints -= 1.0f;
            if (mHitPoints <= 0.0f) {
                flags |= kHitDestroyed;
            }
            if (mHasEngineBlock && ratio >= 0.7f && mBodyNode) {
                // The block in the world, at the body's place and turn.
                const KvQuaternion turn = GetWorldOrientation();
                const KvVector3 place = ToWorldPoint(mBodyNode->GetLocalPosition());
                KvVector3 localOrigin;
                KvVector3 localDirection;
                KvQuaternion bodyTurn;
                // The ray is taken into the body's own space, where the box lies, by the inverse
                // of the combined turn. A turn keeps lengths, so the distance t found there also
                // holds along the world ray.
                QuaternionMultiply(bodyTurn, turn, mBodyNode->GetLocalOrientation());
                bodyTurn.Conjugate().RotateVector(localOrigin, muzzle - place);
                bodyTurn.Conjugate().RotateVector(localDirection, direction);
                const float t = DamageRayEntersBox(mEngineBlockBox, localOrigin, localDirection);
                if (t > 0.0f) {
                    const KvVector3 entry = muzzle + direction * t;
                    // The entry must lie within 2 units of the struck point (4 is the square); a
                    // block met farther away is not harmed.
                    if ((entry - point).LengthSquared() <= 4.0f) {
                        mEngineHealth = ratio <= 0.97f ? mEngineHealth - 1.0f : 0.0f;
                        if (mEngineHealth <= 0.0f) {
                            flags |= kHitEngine;
                        }
                    }
                }
            }
        }
    }
    const int32_t wheel = StruckWheel(point);
    if (wheel >= 0) {
        flags = static_cast<uint16_t>(flags | (0x40u << wheel));
    }
    if (!IsDestroyed()) {
        if (flags & kHitEngine) {
            flags |= kHitDestroyed;
        }
        flags = FrontTyreRule(flags);
    }
    PostHitResult(part & 0xFFFFu, flags, point, normal);
}

// Judges a blast once: stun-only blasts and calls with first unset change nothing. As with a shot,
// the outcome is posted as flags, while the hit points change here.
void SimGroundVehicle::ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode,
                                        bool direct, bool directional, bool frontSide, bool inZone,
                                        const KvPlane* planes, float distance, const KvVector3& origin,
                                        const KvVector3& direction, bool first) {
    (void)hitCode;
    if (data.mStunOnly || !first) {
        return;
    }
    uint16_t flags = kHitBlast;
    // Taken before KillOccupantsNear, which may kill the driver and so make IsDestroyed true by
    // itself; read later, it would cost the source its credit for the vehicle.
    const bool wasDisabled = IsDestroyed();
    if (direct && (data.mVisualType == 2 || (source && source->IsVehicle()))) {
        mHitPoints = 0.0f;
        KillOccupantsNear(source, data, origin);
    }
    if (mArmour < kImmuneArmour) {
        // Picks one of four coefficient sets: 0 front side in the zone, 1 other side in the zone,
        // 2 and 3 the same outside it. A blast without direction uses set 0.
        int32_t c = 0;
        if (directional) {
            c = (frontSide ? 0 : 1) + (inZone ? 0 : 2);
        }
        const float* k = data.mCombatCoefficients[c];
        const float s = k[ExplosionData::kRowV0] + k[ExplosionData::kRowV1] * distance +
                        k[ExplosionData::kRowV2] * distance * distance;
        const float p = s * k[ExplosionData::kRowK1] + s * s * k[ExplosionData::kRowK2];
        if (!(p > 0.0f)) {
            return;
        }
        if (GetGlobalRandom().NextUnit() <= 1.0f - mArmour / p) {
            mHitPoints -= kBlastDamage;
        }
    }
    // The tyres the blast reaches, inside its volume when it has one.
    for (int32_t i = 0; i < mWheels.GetCount() && i < kHitWheels; ++i) {
        const VehicleWheel& wheel = mWheels[i];
        if (wheel.mFlat || !wheel.mNode) {
            continue;
        }
        const KvVector3 at = ToWorldPoint(wheel.mNode->GetLocalPosition());
        bool inside = (at - origin).Length() <= data.mBlastRadius;
        // When planes are given there must be four, and a wheel has to lie on the non-negative
        // side of each; null leaves the radius as the sole limit.
        for (int32_t plane = 0; planes && inside && plane < 4; ++plane) {
            inside = planes[plane].SignedDistance(at) >= 0.0f;
        }
        if (inside) {
            flags = static_cast<uint16_t>(flags | (0x40u << i));
        }
    }
    if (mHitPoints <= 0.0f) {
        flags |= kHitDestroyed;
    }
    flags = FrontTyreRule(flags);
    // The visual type travels in bits 16 to 23, type 2 as 0x20000, and ApplyHitResult takes it out
    // for the scorch mark.
    const uint32_t info = (static_cast<uint32_t>(data.mVisualType & 0xFF) << 16);
    PostHitResult(info, flags, origin, direction);
    // Told by this hit's own result: the 443 that destroys the vehicle may be applied later.
    if (!wasDisabled && (flags & kHitDestroyed) && source && source->IsHuman()) {
        mKillerId = source->GetId();
        gIOruAIMgr->OnVehicleDestroyedBy(source, static_cast<OruSimController*>(this));
    }
}

void SimGroundVehicle::KillOccupantsNear(OruSimController* source, const ExplosionData& data,
                                         const KvVector3& origin) {
    for (int32_t seat = 0; seat < mSeats.GetCount(); ++seat) {
        SimHuman* occupant = SeatedHuman(seat);
        if (!occupant || occupant->IsDead() ||
            (occupant->GetBonePosition(kOccupantBlastBone) - origin).LengthSquared() >
                kOccupantBlastReach * kOccupantBlastReach) {
            continue;
        }
        for (uint32_t i = 0; i < occupant->GetPartCount(); ++i) {
            const KvVector3 toBlast = origin - occupant->GetPartPositionByIndex(i);
            const float distance = toBlast.Length();
            // At distance 0 there is no direction to take, so straight up is used and nothing is
            // divided by zero.
            const KvVector3 direction =
                distance > 0.0f ? toBlast * (1.0f / distance) : KvVector3(0.0f, 0.0f, 1.0f);
            occupant->ApplyBlastDamage(source, data, occupant->GetLastSampledBone(), true, false, true, true,
                                       nullptr, distance, origin, direction, i == 0);
        }
        occupant->mExplosionStamp = mExplosionStamp + 1;
    }
}

// Sends a judged hit as object id, info, flags, point and direction. Without a message manager the
// hit ends here, since the callers leave the visible outcome to ApplyHitResult.
void SimGroundVehicle::PostHitResult(uint32_t info, uint16_t flags, const KvVector3& point,
                                     const KvVector3& direction) {
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* hit = KvGameMessage::Create(kMsgID_VehicleCasualty);
    hit->AddLong(GetId());
    hit->AddULong(info);
    hit->AddUShort(flags);
    GroundDamageAddVector(hit, point);
    GroundDamageAddVector(hit, direction);
    hit->SetRecipientsMode1(kGroundDamageGroup);
    gKvGameMessageMgr->PostIfGroupOwner(kGroundDamageGroup, hit, 0);
    hit->RemoveRef();
}

// The arrays come as point and then direction, while ApplyHitResult takes the direction first, so
// they change places in the call. A null array becomes a default vector.
void SimGroundVehicle::ApplyVehicleDamage(uint32_t value, uint16_t kind, const float* a, const float* b) {
    const KvVector3 point = a ? KvVector3(a[0], a[1], a[2]) : KvVector3();
    const KvVector3 direction = b ? KvVector3(b[0], b[1], b[2]) : KvVector3();
    ApplyHitResult(value, kind, direction, point);
}

// Carries out a hit from its flags, with no roll and no look at the hit points, so the verdict
// stays the one that was sent. A blast flattens each flagged wheel; a shot deals with the one
// wheel at its point or leaves an impact mark.
void SimGroundVehicle::ApplyHitResult(uint32_t info, uint16_t flags, const KvVector3& direction,
                                      const KvVector3& point) {
    const uint32_t part = GetHitCodeByte(info);
    // A shot names a collision part of this vehicle; part 0 is the vehicle itself when it has none.
    if ((flags & kHitShotPart) && part != 0 && part >= static_cast<uint32_t>(mCollisionModels.GetCount())) {
        KvLog("SimGroundVehicle: ", KvSimController::mName, ": a hit on part ", part, " of ",
              mCollisionModels.GetCount(), " is dropped\n");
        return;
    }
    if (mWheeled) {
        mHit = 1;
    }
    const uint16_t roomId = mRoom ? mRoom->mId : kSoundRoomNone;
    if (!(flags & kHitShotPart)) {
        if (flags & kHitEngine) {
            mEngineBurning = 1;
        }
        for (int32_t i = 0; i < mWheels.GetCount() && i < kHitWheels; ++i) {
            // A tyre already flat is left alone, or its deflation would start over.
            if (!mWheels[i].mFlat && (flags & (0x40u << i))) {
                FlattenTyre(i);
            }
        }
        const KvVector3 at = (flags & kHitOffset) ? point + direction * kImpactOffset : point;
        gIOruEffectsMgr->ScorchTree(mSceneNode, at, static_cast<int32_t>((info >> 16) & 0xFFu));
    } else {
        if ((flags & kHitEngine) && !mEngineBurning) {
            gIOruEffectsMgr->SetUpNodeEffects(mSceneNode, mRoom ? mRoom->mRenderRoom : nullptr, 0, 1, "[eb]");
            mEngineBurning = 1;
        }
        const int32_t wheel = StruckWheel(point);
        if (wheel >= 0) {
            if (flags & (0x40u << wheel)) {
                FlattenTyre(wheel);
            }
        } else if (mTracks.GetCount() == 0 && gKvGameMessageMgr) {
            KvGameMessage* impact = KvGameMessage::Create(kMsgID_BulletHole);
            GroundDamageAddVector(impact, point);
            GroundDamageAddVector(impact, direction);
            // Material in the high byte, room id cut to the low one: material 14 in room 5 gives
            // 0x0E05.
            impact->AddUShort(static_cast<uint16_t>((static_cast<uint32_t>(GetHitCodeMaterial(info)) << 8) |
                                                    (roomId & 0xFFu)));
            impact->AddULong(mRoom ? mRoom->GetRenderRoomValue() : 0u);
            impact->SetRecipientsForGroup(kGroundDamageGroup, 0);
            gKvGameMessageMgr->Post(impact, 0);
            impact->RemoveRef();
        }
    }
    if (flags & kHitDestroyed) {
        if (!mWheeled) {
            gIOruSoundMgr->PlaySoundAtDelayed("a_exmetal.wav", point, roomId, 0.5f);
        }
        // The time is marked before OnDestroyed runs, so further hits that carry the flag find the
        // vehicle no longer intact and do not run it again.
        if (IsIntact()) {
            mCurrentState.MarkDestroyed(DamageNow());
            OnDestroyed(flags, point);
        }
    }
}

// Starts the deflation of one tyre. From here on StruckWheel passes the wheel over and
// FrontTyreRule counts it as gone.
void SimGroundVehicle::FlattenTyre(int32_t wheel) {
    if (wheel < 0 || wheel >= mWheels.GetCount()) {
        return;
    }
    VehicleWheel& tyre = mWheels[wheel];
    tyre.mFlat = 1;
    tyre.mDeflating = 1;
    tyre.mDeflateStart = DamageNow();
    gIOruSoundMgr->PlaySoundAtDelayed("e_tire.wav", ToWorldPoint(tyre.mRestPosition),
                                      mRoom ? mRoom->mId : kSoundRoomNone, 0.0f);
    mWheelsSettled = 0;
}

// Destroys the vehicle directly, with no hit message. Flags of 0 mean neither blast nor weak spot,
// so OnDestroyed plays no model animation.
void SimGroundVehicle::Destroy() {
    if (IsIntact()) {
        mCurrentState.MarkDestroyed(DamageNow());
        OnDestroyed(0, mCurrentState.mPosition);
    }
}

void SimGroundVehicle::OnDestroyed(uint16_t flags, const KvVector3& point) {
    SetIdleFrequency(0);
    const uint16_t roomId = mRoom ? mRoom->mId : kSoundRoomNone;
    if (!mWheeled) {
        KvRandom& random = GetGlobalRandom();
        gIOruSoundMgr->PlaySoundAtDelayed("qz_knock.wav", point, roomId, 0.0f);
        gIOruSoundMgr->PlaySoundAtDelayed("qz_scream.wav", point, roomId, random.RangeFloat(1.25f, 1.75f));
        gIOruSoundMgr->PlaySoundAtDelayed("tm1_killed_self5.wav", point, roomId,
                                          random.RangeFloat(1.75f, 2.0f));
        gIOruSoundMgr->PlaySoundAtDelayed("tm2_killed_self5.wav", point, roomId,
                                          random.RangeFloat(1.9f, 2.25f));
    }
    // A destroyed vehicle processes no trigger edges, so a later release would not end the fire
    // effects; where this machine lacks authority they are stopped here.
    if (!IsLocalAuthority() && mCurrentState.mTrigger) {
        mCurrentState.mTrigger = 0;
        StopFireEffects();
    }
    if ((flags & (kHitBlast | kHitWeakSpot)) && mVehicleData) {
        // The model's own name, without folder or extension.
        std::string model = mVehicleData->mModelName.Chars() ? mVehicleData->mModelName.Chars() : "";
        // The folder is cut before the extension, so a dot in a folder name does no harm:
        // models/truck.mdl becomes truck and then truckd0.anm.
        const size_t slash = model.find_last_of("\\/");
        model = slash == std::string::npos ? model : model.substr(slash + 1);
        const size_t dot = model.find_last_of('.');
        model = dot == std::string::npos ? model : model.substr(0, dot);
        PlayModelAnimation(KvString((model + "d0.anm").c_str()));
        gIOruEffectsMgr->SetUpNodeEffects(mSceneNode, mRoom ? mRoom->mRenderRoom : nullptr, 0, 1, "[d0]");
    }
}
