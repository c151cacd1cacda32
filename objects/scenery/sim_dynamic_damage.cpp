/*
 * Turns bullets, blasts and projectile impacts into lost hit points, and reported hits into
 * destruction, debris, marks and sounds. The work has two stages. The hit handlers weigh the power
 * of a hit against mPenetrationResistance, lower mHitPoints and post a report whose flags say what
 * happened, without destroying the object themselves. ApplyDestruction and OnHitReport act on the
 * values of a report, and a destroy flag leads to Destroy, which covers children, debris, the
 * change to a destroyed model and removal. An object can therefore have no hit points left while
 * mDestroyed is still unset.
 */
#include <cstring>

#include "data/files/explosion_data.h"
#include "data/files/gun_file.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/object_parts.h"
#include "objects/scenery/sim_dynamic.h"
#include "world/primitives/collision_face.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr uint8_t kDamageGroup = 1;
// Both radius limits are exclusive: a blast of exactly 5.0 carries neither size flag, 6.0 is
// medium, and 10.0 is still medium.
constexpr float kMediumBlastRadius = 5.0f;
constexpr float kLargeBlastRadius = 10.0f;
// Points taken by one blast that beats the resistance. An object with 30 points goes at the first,
// one with 60 at the second, and one with 100 at the fourth, because three blasts still leave it
// 10.
constexpr float kExplosionDamage = 30.0f;

// mResistance is on the scale of a hit's computed power, which must exceed it to do damage. mLoss
// is both what a bullet's energy falls by on the way through and the margin it must beat to come
// out.
struct DamageMaterial {
    const char* mName;
    float mResistance;
    float mLoss;
};

// A loss of 100 cannot be beaten, since the margin 1 - resistance / power stays below 1. Bullets
// can damage solidThickMetal and concrete, but none leaves them on the far side.
constexpr DamageMaterial kDamageMaterials[] = {
    {"hollowThinWood", 300.0f, 0.3f},       {"solidThinWood", 400.0f, 0.4f},
    {"hollowThickWood", 325.0f, 0.5f},      {"solidThickWood", 500.0f, 0.65f},
    {"hollowThinMetal", 400.0f, 0.4f},      {"solidThinMetal", 600.0f, 0.5f},
    {"hollowThickMetal", 700.0f, 0.65f},    {"solidThickMetal", 1000.0f, 100.0f},
    {"standardGlass", 10.0f, 0.05f},        {"safetyGlass", 100.0f, 0.1f},
    {"bulletResistantGlass", 500.0f, 0.5f}, {"heavyBulletResistantGlass", 1000.0f, 0.95f},
    {"concrete", 1500.0f, 100.0f},
};

void DamageAddVector(KvGameMessage* message, const KvVector3& v) {
    message->AddFloat3(v.x, v.y, v.z);
}

// To recipient group 1 in the mode, posted here, the creator's reference dropped.
void DamagePost(KvGameMessage* message, uint8_t mode) {
    message->SetRecipientsForGroup(kDamageGroup, mode);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

KvVector3 DamageVector(const float* v) {
    return v ? KvVector3(v[0], v[1], v[2]) : KvVector3();
}

} // namespace

// On an unknown name both outputs keep what the caller put in them, so defaults set beforehand
// survive a false return.
bool SimDynamic::LookupPenetrationType(const KvString& name, float& resistance, float& loss) {
    for (const DamageMaterial& material : kDamageMaterials) {
        if (name.EqualsChars(material.mName)) {
            resistance = material.mResistance;
            loss = material.mLoss;
            return true;
        }
    }
    return false;
}

// Categories from 4 up share the 100 points. Bullets and projectiles take one point at a time and
// blasts kExplosionDamage, so 10 points last for ten bullets but not for one blast.
void SimDynamic::SetHitPointsFromCategory() {
    static const float kHitPoints[] = {1.0f, 10.0f, 30.0f, 60.0f};
    mHitPoints = mDestroyCategory < 4 ? kHitPoints[mDestroyCategory] : 100.0f;
}

void SimDynamic::PackHitCodeMaterial(const KvCollisionFace* face, uint32_t& code) {
    PackMaterialHitBits(face, code);
}

KvVector3 SimDynamic::TransformPartPoint(uint32_t part, const KvVector3& point) {
    // Polygon hits arrive in the world's frame already; the meshes carry no frame of their own.
    (void)part;
    return point;
}

KvVector3 SimDynamic::ToSurfaceFrame(uint32_t part, const KvVector3& v) {
    (void)part;
    KvVector3 out;
    // The conjugate of a unit quaternion is its inverse, so this undoes the object's turn.
    // Position and scale are left out, which suits directions but not points.
    GetWorldOrientation().Conjugate().RotateVector(out, v);
    return out;
}

// The parameters go by position: object id, part, flags, then the three vectors, so a reader of
// the message depends on this order. Unlike DamagePost, it sends through PostIfGroupOwner and
// always with recipient mode 1.
void SimDynamic::PostHitReport(uint32_t part, uint8_t flags, const KvVector3& a, const KvVector3& b,
                               const KvVector3& c) {
    KvGameMessage* report = KvGameMessage::Create(kMsgID_EmptyFourTwentyOne);
    report->AddLong(GetId());
    report->AddULong(part);
    report->AddUChar(flags);
    DamageAddVector(report, a);
    DamageAddVector(report, b);
    DamageAddVector(report, c);
    report->SetRecipientsForGroup(kDamageGroup, 1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kDamageGroup, report, 0);
    }
    report->RemoveRef();
}

// energy goes in and out: on return it holds what the bullet has left for anything behind this
// object, or 0 if it stopped here.
void SimDynamic::ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                              const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                              const KvVector3& direction, float& energy) {
    (void)shooter, (void)muzzle;
    OnBulletHit(gunId, part, distance, point, normal, direction, energy);
}

void SimDynamic::OnBulletHit(int32_t gunId, uint32_t part, float distance, const KvVector3& a,
                             const KvVector3& b, const KvVector3& direction, float& energy) {
    // The range is checked before the cast because narrowing would wrap: id 65537 would otherwise
    // look up gun 1.
    const GunFile* gun =
        gunId >= 0 && gunId <= 0xFFFF ? gIOruDataMgr->GetGun(static_cast<uint16_t>(gunId)) : nullptr;
    if (!gun) {
        // Without gun data no power can be worked out, so the bullet ends here and no report is
        // posted.
        energy = 0.0f;
        return;
    }
    const float* vc = gun->mVelocityCoefficients;
    // Speed is a quadratic in distance and power a quadratic in speed, scaled by the energy left.
    // A bullet that has already lost half its energy therefore arrives with half the power.
    const float v = vc[0] + vc[1] * distance + vc[2] * distance * distance;
    const float p = (gun->mKillCoefficients[0] * v + gun->mKillCoefficients[1] * v * v) * energy;
    // Written as a negated comparison so that a NaN power also ends here, before the division
    // below.
    if (!(p > 0.0f)) {
        energy = 0.0f;
        return;
    }
    // r is the share of the power left after the resistance. Power 1000 against resistance 10
    // gives 0.99, while against 1500 it gives -0.5, so the bullet stops and takes no hit points.
    const float r = 1.0f - mPenetrationResistance / p;
    uint8_t flags = kHitBullet;
    if (r <= 0.0f) {
        energy = 0.0f;
    } else {
        // With r = 0.99 and a loss of 0.05, energy 1.0 goes on as 0.95. With r = 0.3 and a loss of
        // 0.4 the bullet has penetrated and still does damage, but stays inside.
        energy = r > mEnergyLoss ? energy - mEnergyLoss : 0.0f;
        if (energy < 0.0f) {
            energy = 0.0f;
        }
        // Bullets wear down only these two categories; the others need blasts or projectiles.
        if (mDestroyCategory == kLight || mDestroyCategory == kMedium) {
            mHitPoints -= 1.0f;
        }
        // Tested for every category, so a penetrating bullet also reports destruction when earlier
        // blasts have used up the points.
        if (mHitPoints <= 0.0f) {
            flags = kHitBullet | kHitDestroys;
        }
        if (energy > 0.0f) {
            flags |= kHitThrough;
        }
    }
    PostHitReport(part, flags, a, b, ToSurfaceFrame(part, direction));
}

void SimDynamic::ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode,
                                  bool direct, bool directional, bool frontSide, bool inZone,
                                  const KvPlane* planes, float distance, const KvVector3& origin,
                                  const KvVector3& direction, bool first) {
    (void)planes;
    // A directional blast picks its coefficients by side and zone; the back or outer ones count more.
    OnExplosion(source, data, hitCode, direct, directional, frontSide, !inZone, distance, origin, direction,
                first);
}

// part and the two vectors pass straight into the report. apply comes from the caller's first
// argument, and when it is false the call neither takes points nor reports.
void SimDynamic::OnExplosion(OruSimController* source, const ExplosionData& data, uint32_t part,
                             bool passThrough, bool exposure1, bool exposure2, bool exposure3, float distance,
                             const KvVector3& a, const KvVector3& b, bool apply) {
    if (data.mStunOnly || !apply) {
        return;
    }
    uint8_t flags = passThrough ? (kHitExplosion | kHitThrough) : kHitExplosion;
    if (data.mBlastRadius > kLargeBlastRadius) {
        flags |= kHitLargeBlast;
    } else if (data.mBlastRadius > kMediumBlastRadius) {
        flags |= kHitMediumBlast;
    }
    // Here the power test is skipped: a vehicle's blast destroys outright, and any other source
    // leaves the points alone but is still reported.
    if (mDestroyCategory == kIndestructible) {
        if (source && source->IsVehicle()) {
            mHitPoints = 0.0f;
            flags |= kHitDestroys;
        }
    } else {
        // Picks the coefficient row. A blast that is not directional uses row 0. A directional one
        // uses 0 for front in zone, 1 for back in zone, 2 for front outside and 3 for back
        // outside.
        int32_t i = 0;
        if (exposure1) {
            i = exposure2 ? 0 : 1;
            i += exposure3 ? 2 : 0;
        }
        const float* c = data.mCombatCoefficients[i];
        const float x = c[ExplosionData::kRowV0] + c[ExplosionData::kRowV1] * distance +
                        c[ExplosionData::kRowV2] * distance * distance;
        const float p = c[ExplosionData::kRowK1] * x + c[ExplosionData::kRowK2] * x * x;
        // A blast without power at this distance goes unreported, whereas one that has power but
        // fails against the resistance is reported without taking points.
        if (!(p > 0.0f)) {
            return;
        }
        if (1.0f - mPenetrationResistance / p > 0.0f) {
            mHitPoints -= kExplosionDamage;
            if (mHitPoints <= 0.0f) {
                flags |= kHitDestroys;
            }
        }
    }
    PostHitReport(part, flags, a, b, ToSurfaceFrame(part, b));
}

// power is compared with the resistance as it comes, with no distance or energy term, and the
// through flag is set whatever the outcome.
void SimDynamic::OnProjectileImpact(float power, const KvVector3& point, const KvVector3& direction) {
    uint8_t flags = kHitProjectile | kHitThrough;
    if (mDestroyCategory != kIndestructible && power > 0.0f && 1.0f - mPenetrationResistance / power > 0.0f) {
        mHitPoints -= 1.0f;
        if (mHitPoints <= 0.0f) {
            flags |= kHitDestroys;
        }
    }
    KvVector3 local;
    const KvQuaternion inverse = GetWorldOrientation().Conjugate();
    // World to local undoes the transform in reverse: position, then turn, then scale. For an
    // unturned object at (5, 5, 0) with scale 2, the point (7, 5, 0) becomes (1, 0, 0).
    inverse.RotateVector(local, point - GetWorldPosition());
    const float scale = GetWorldScale();
    // A zero scale has no inverse, so the point then stays unscaled instead of being divided by
    // zero.
    if (scale != 0.0f) {
        local = local * (1.0f / scale);
    }
    KvVector3 turned;
    inverse.RotateVector(turned, direction);
    PostHitReport(0, flags, local, turned, turned);
}

void SimDynamic::ApplyDestruction(uint32_t value, uint8_t kind, const float* a, const float* b,
                                  const float* c) {
    OnHitReport(value, kind, DamageVector(a), DamageVector(b), DamageVector(c));
}

void SimDynamic::OnHitReport(uint32_t part, uint8_t flags, const KvVector3& a, const KvVector3& b,
                             const KvVector3& c) {
    (void)c;
    // A second destroy report for the same object falls through to the ordinary hit effects.
    // Children destroyed along with it get no ObjectDestroyed call, since that is made here and
    // not in Destroy.
    if ((flags & kHitDestroys) && !IsDestroyed()) {
        Destroy(flags, a, b, c);
        gIOruScriptMgr->ObjectDestroyed(GetId());
        return;
    }
    if (flags & kHitBullet) {
        // The low byte of the hit code is the mesh index. It must name an existing collision
        // model, and the room must be set because its id and render value go into the message.
        const uint32_t mesh = GetHitCodeByte(part);
        if (mCollision3DKind == kCollisionPolygon &&
            mesh < static_cast<uint32_t>(mCollisionModels.GetCount()) && mRoom) {
            // As the shot impacts post it: the code with the room's low byte, the render room
            // beside it, for this machine alone.
            KvGameMessage* hole = KvGameMessage::Create(kMsgID_BulletHole);
            DamageAddVector(hole, a);
            DamageAddVector(hole, b);
            // Material 3 in a room whose id ends in 0x02 packs to 0x0302.
            hole->AddUShort(static_cast<uint16_t>((static_cast<uint32_t>(GetHitCodeMaterial(part)) << 8) |
                                                  (mRoom->mId & 0xFFu)));
            hole->AddULong(mRoom->GetRenderRoomValue());
            DamagePost(hole, 0);
        }
        if (mHasHitSound) {
            PlaySoundRecord(mHitSound);
        }
    } else if ((flags & kHitProjectile) && mHasHitSound) {
        PlaySoundRecord(mHitSound);
    }
}

void SimDynamic::Destroy(uint8_t flags, const KvVector3& a, const KvVector3& b, const KvVector3& c) {
    if (IsDestroyed() || !mSceneNode) {
        return;
    }
    // Set before anything else so that a nested or repeated call returns at the check above.
    mDestroyed = 1;
    // With a destruction animation the same node goes on being shown, so it keeps its portals here
    // and is not hidden below.
    if (!mHasDestructionAnimation) {
        DetachFromPortals();
    }
    SetAnimating(false, true);
    if (mCollision3DKind == kCollisionPolygon) {
        gIOruEffectsMgr->ClearNodeEffects(mSceneNode);
    }
    // Children go first, which also puts their debris and removal messages ahead of the parent's.
    for (KvSimController* child : mChildren) {
        auto* dynamic = dynamic_cast<SimDynamic*>(child);
        if (dynamic && !dynamic->IsDestroyed()) {
            dynamic->Destroy(flags, a, b, c);
        }
    }
    if (!mHasDestructionAnimation) {
        mSceneNode->SetHidden(true);
    }
    // Must run before the change of model, because the pieces are placed from the current box,
    // position and orientation.
    if (mDebrisNames.GetCount() > 0) {
        SpawnDebris(flags, a);
    }
    gIOruEffectsMgr->SetUpNodeEffects(mSceneNode, CurrentRenderRoom(), 0, 1, "[d]");
    if (mHasDestructionAnimation) {
        PlayAnimationFile(mDestructionAnimationFile);
    }
    gIOruEffectsMgr->ReleaseTreeInstances(mIntactModel, HomeRenderRoom());
    if (mDestroyedModel) {
        SwitchToDestroyedModel();
        mAnimationLength = 0.0f;
        mAnimationLength = 0.0f;
        gIOruDisplayMgr->GetTreeAnimationLength(mSceneNode, mAnimationLength);
        // Only a destroyed model that has an animation of its own is set animating again, after
        // the stop above.
        if (mAnimationLength > 0.0f) {
            SetAnimating(true, false);
        }
        gIOruEffectsMgr->AssignOwnerIds(mDestroyedModel);
        gIOruEffectsMgr->RegisterOwnerTree(mSceneNode);
        gIOruEffectsMgr->StartModelAnimations(mSceneNode);
        gIOruEffectsMgr->SetUpNodeEffects(mDestroyedModel, CurrentRenderRoom(), 0, 1, nullptr);
    }
    // Nothing is left to show, so the object also stops colliding and leaves the game: a map
    // object is removed from the world, any other is deleted if the object manager still knows its
    // id.
    if (!mDestroyedModel && !mHasDestructionAnimation) {
        mCollision2DKind = kCollisionNone;
        mCollision3DKind = kCollisionNone;
        if (mMapPlaced) {
            KvGameMessage* remove = KvGameMessage::Create(kMsgID_RemoveFromWorld);
            remove->AddLong(GetId());
            DamagePost(remove, 0);
        } else if (gKvGameObjectMgr && gKvGameObjectMgr->GetObject(GetId())) {
            KvGameMessage* remove = KvGameMessage::Create(kMsgID_DeleteGameObject);
            remove->AddLong(GetId());
            DamagePost(remove, 0);
        }
    }
    for (const SoundRecord& record : mDestroySounds) {
        PlaySoundRecord(record);
    }
}

// Needs both mDestroyedModel and mSceneNode. Read also calls it when it restores a destroyed
// object, so it only changes model and collision and sends no messages.
void SimDynamic::SwitchToDestroyedModel() {
    // The pose is copied while mSceneNode is still the old node; after the assignment below the
    // model would copy its own.
    mDestroyedModel->SetLocalTransform(mSceneNode->GetLocalPosition(), mSceneNode->GetLocalOrientation(),
                                       mSceneNode->GetLocalScale());
    if (mWorldRoomObject) {
        mWorldRoomObject->Attach(mDestroyedModel);
    }
    mSceneNode = mDestroyedModel;
    MarkTransformDirty();
    // The kinds come from the new node and decide which shapes are built, and the voxel links
    // follow last, once the transform is marked dirty and the shapes exist.
    ReadCollisionKinds(mSceneNode);
    BuildCollisionShapes();
    RelinkToVoxels();
}

void SimDynamic::SpawnDebris(uint8_t flags, const KvVector3& a) {
    if (mDebrisNames.GetCount() == 0) {
        return;
    }
    const OruConstants* constants = GetOruConstants();
    const int32_t count =
        constants ? constants->GetInteger(OruConstants::kIntegerValueNumber) : kDefaultDebrisCount;
    const float speed = (flags & kHitBullet) ? kBulletDebrisSpeed : kBlastDebrisSpeed;
    // The draws are the same on every machine for the same second; the shared sequence goes on
    // afterwards as if they had not been made.
    KvRandom& random = GetGlobalRandom();
    const KvRandom saved = random;
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    // The time is cut to whole seconds before it is multiplied: 3.5 seconds gives 3 * 123456 =
    // 370368.
    random.Seed(static_cast<uint32_t>(static_cast<int32_t>(now)) * 123456u);
    for (int32_t i = 0; i < count && mRoom; ++i) {
        const KvString& name = mDebrisNames[i % mDebrisNames.GetCount()];
        KvVector3 local;
        // The draw order z, y, x is part of the result; another order would place the pieces
        // elsewhere for the same seed.
        local.z = random.RangeFloat(mBox.mMin.z, mBox.mMax.z);
        local.y = random.RangeFloat(mBox.mMin.y, mBox.mMax.y);
        local.x = random.RangeFloat(mBox.mMin.x, mBox.mMax.x);
        KvVector3 turned;
        GetWorldOrientation().RotateVector(turned, local);
        const KvVector3 point = GetWorldPosition() + turned;
        // Pieces fly away from the hit point at a fixed speed. An offset of (0, 3, 4) has length 5
        // and is scaled by speed / 5; a piece exactly on the hit point has no direction to take.
        KvVector3 velocity = point - a;
        const float length = velocity.Length();
        velocity = length > 0.0f ? velocity * (speed / length) : KvVector3();
        KvSimRoom* room = mRoom->FindLevelAt(point) ? mRoom : nullptr;
        // A piece can land beyond the object's own room, so the direct neighbours are tried and
        // the first with a level at that point wins.
        for (int32_t n = 0; !room && n < mRoom->mNeighbours.GetCount(); ++n) {
            KvSimRoom* neighbour = mRoom->mNeighbours[n];
            if (neighbour && neighbour->FindLevelAt(point)) {
                room = neighbour;
            }
        }
        if (!room) {
            // The three draws have already been made, so dropping this piece does not move the
            // ones after it.
            continue;
        }
        KvGameMessage* debris = KvGameMessage::Create(kMsgID_Debris);
        debris->AddStr(name.Chars() ? name.Chars() : "");
        DamageAddVector(debris, point);
        DamageAddVector(debris, velocity);
        // A pointer never leaves the process: the room's render value, for this machine alone.
        debris->AddULong(room->GetRenderRoomValue());
        DamagePost(debris, 0);
    }
    random = saved;
}
