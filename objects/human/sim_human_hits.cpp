/*
 * Works out where a soldier is struck and what a shot, a blast or a fall does to him. TestRay
 * finds the bone and packs it with the offset into one 32-bit hit code, which the shot code and
 * GetPartPosition unpack again, while a blast reads just the bone. Each kind of damage passes
 * PassesDamageGate, reduces the strike to a single strength, and decides between wound and death.
 * The wound itself is not applied here: PostWound sends it as a message, while names, killer and
 * statistics are written at once and must therefore be settled before that message goes out.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "data/files/combat_model_file.h"
#include "data/files/explosion_data.h"
#include "data/files/gun_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/angles.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/vehicles/sim_vehicle.h"
#include "objects/weapons/sim_gun.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "world/primitives/collision_face.h"

namespace {

// Both limits are compared with the fall speed after all factors: above 10 the fall kills, and
// between 5 and 10 it wounds.
constexpr float kHitFallLethal = 10.0f;
constexpr float kHitFallWounding = 5.0f;
constexpr int32_t kHitRightCalf = 15;
constexpr int32_t kHitLeftCalf = 19;

// The ballistic factor and the tissue a shot loses in it, by bone id; 0 for an id outside the
// bone table, which the caller reports.
struct HitRegion {
    // A pointer to member lets one fixed table serve whichever combat model is passed in; the
    // number is read from the model at the time of the hit.
    float CombatModelFile::*mFactor;
    float mTissueLoss;
};
// Covers bones 1 to 21. The result points to static data, so it stays valid and must not be freed;
// bone 0 and ids above 21 give null.
const HitRegion* HitRegionOf(int32_t bone) {
    static const HitRegion kAbdomen{&CombatModelFile::mBallisticAbdomenFactor, 0.2f};
    static const HitRegion kChest{&CombatModelFile::mBallisticChestFactor, 0.3f};
    static const HitRegion kHead{&CombatModelFile::mBallisticHeadFactor, 0.3f};
    static const HitRegion kUpperArm{&CombatModelFile::mBallisticUpperArmFactor, 0.1f};
    static const HitRegion kLowerArm{&CombatModelFile::mBallisticLowerArmFactor, 0.1f};
    static const HitRegion kUpperLeg{&CombatModelFile::mBallisticUpperLegFactor, 0.15f};
    static const HitRegion kLowerLeg{&CombatModelFile::mBallisticLowerLegFactor, 0.15f};
    switch (bone) {
    case 1:
    case 2:
        return &kAbdomen;
    case 3:
    case 4:
        return &kChest;
    case 5:
    case 6:
    case 7:
        return &kHead;
    case 8:
    case 11:
        return &kUpperArm;
    case 9:
    case 10:
    case 12:
    case 13:
        return &kLowerArm;
    case 14:
    case 18:
        return &kUpperLeg;
    case 15:
    case 16:
    case 17:
    case 19:
    case 20:
    case 21:
        return &kLowerLeg;
    default:
        return nullptr;
    }
}

float HitBallisticFactor(const CombatModelFile& model, int32_t bone) {
    const HitRegion* region = HitRegionOf(bone);
    if (!region) {
        KvLog("CombatModelFile: Unknown bone index ", bone, " passed");
        // An unknown bone is reported and then treated as the chest, so the caller still has a
        // factor to divide by its strength.
        return model.mBallisticChestFactor;
    }
    return model.*(region->mFactor);
}

// Armour protects just the bones 1 to 4, so head, arms and legs get 0. The level is clamped to 0
// to 3 because it indexes a table; a level of 7 in the actor data reads entry 3.
float HitArmour(const CombatModelFile& model, const ActorFile* actor, int32_t bone) {
    if (!actor || bone < 1 || bone > 4) {
        return 0.0f;
    }
    return model.mBallisticArmoredChestFactors[std::clamp(actor->mArmorLevel, 0, 3)];
}

uint32_t HitOffsetByte(float value) {
    // One step is a centimetre and 128 stands for zero: 0.5 m gives 178, -1.28 m gives 0, and 2 m
    // would give 328 and is held at 255.
    return static_cast<uint32_t>(std::clamp(std::lround(value * 100.0f + 128.0f), 0L, 255L));
}

// The soldier behind a shot or a blast: the shooter itself, or the one manning the gun.
SimHuman* HitSoldierBehind(OruSimController* attacker) {
    // The direct cast comes first, which also lets a caller tell a hand-held shot from a manned
    // gun by comparing the result with the attacker. Null comes back for anything else, including
    // an unmanned gun.
    if (auto* soldier = dynamic_cast<SimHuman*>(attacker)) {
        return soldier;
    }
    auto* gun = dynamic_cast<SimGun*>(attacker);
    return gun ? dynamic_cast<SimHuman*>(gun->GetManner()) : nullptr;
}

void HitPostKillNotice(int32_t victim, int32_t killer) {
    KvGameMessage* notice = KvGameMessage::Create(kMsgID_SoldierKilled);
    notice->AddLong(victim);
    notice->AddLong(killer);
    KvPostToLocalPlayer(notice);
}

} // namespace

// Puts x in the top byte, then y, then z, and leaves the low byte for the bone. The bytes are ORed
// in, so they must be zero beforehand. An offset of (0.1, -0.2, 0) becomes 138, 108 and 128.
void SimHuman::PackHitOffset(const KvVector3& offset, uint32_t& hitCode) {
    // Unclamped, a coordinate past about 1.28 m would spill into its neighbours' bytes.
    hitCode |= HitOffsetByte(offset.x) << 24 | HitOffsetByte(offset.y) << 16 | HitOffsetByte(offset.z) << 8;
}

// Reverses PackHitOffset to within half a centimetre for offsets in range: byte 138 gives 0.1 and
// byte 108 gives -0.2. The bone byte is ignored.
KvVector3 SimHuman::UnpackHitOffset(uint32_t hitCode) {
    auto unpack = [hitCode](int shift) {
        return (static_cast<float>((hitCode >> shift) & 0xFFu) - 128.0f) * 0.01f;
    };
    return {unpack(24), unpack(16), unpack(8)};
}

// A coarse ray is settled by the base class against a cylinder of half the usual radius. Any other
// ray has to pass the base test first and then strike the skeleton, so a ray that merely crosses
// the space around the body is a miss.
bool SimHuman::TestRay(const KvRay& ray, const KvVector3& testPoint, uint32_t typeMask, uint32_t surfaceMask,
                       KvVector3& point, KvVector3& worldPoint, KvVector3& normal, KvVector3& worldNormal,
                       float& distance, uint8_t& polygon, const KvCollisionFace*& face, uint32_t& hitCode) {
    polygon = 0;
    hitCode = 0;
    if (typeMask & kRayCoarse) {
        // The member itself is halved for the length of the base call and then put back. A return
        // between the two would leave the soldier thin for every later test.
        const float radius = mCylinder3DRadius;
        mCylinder3DRadius = radius * 0.5f;
        const bool hit = KvSimController::TestRay(ray, testPoint, typeMask, surfaceMask, point, worldPoint,
                                                  normal, worldNormal, distance, polygon, face, hitCode);
        mCylinder3DRadius = radius;
        // A coarse hit names no bone, so whatever the base test wrote is cleared.
        polygon = 0;
        hitCode = 0;
        return hit;
    }
    if (!KvSimController::TestRay(ray, testPoint, typeMask, surfaceMask, point, worldPoint, normal,
                                  worldNormal, distance, polygon, face, hitCode)) {
        return false;
    }
    // The base test may have filled these, and PackHitOffset ORs into the hit code, so stale bits
    // would corrupt the offset.
    polygon = 0;
    hitCode = 0;
    const KvVector3 position = GetWorldPosition();
    const KvQuaternion orientation = GetWorldOrientation();
    float fraction = 0.0f;
    int32_t node = 0;
    KvVector3 offset;
    if (!mMotion->IntersectRay(ray, orientation, position, node, fraction, offset)) {
        return false;
    }
    int32_t bone = mMotion->GetBoneIdOfNode(node);
    // The body's root and the nodes that are no bone of the body have no place for a wound: a ray
    // that strikes them strikes the hips.
    if (bone < kHumanBoneSpineFirst || bone > kHumanBoneLegLast) {
        bone = kHumanBoneSpineFirst;
    }
    SetHitBoneBits(static_cast<uint8_t>(bone), hitCode);
    PackHitOffset(offset, hitCode);
    // The offset lies in the bone's frame. It is turned by the bone, moved to the bone's place in
    // the body, turned by the body and finally moved to the soldier's world position; another
    // order would put the point elsewhere.
    KvVector3 bonePosition;
    KvQuaternion boneRotation;
    mMotion->GetBoneFrame(bone, bonePosition, boneRotation);
    KvVector3 rotated;
    boneRotation.RotateVector(rotated, offset);
    KvVector3 world;
    orientation.RotateVector(world, bonePosition + rotated);
    point = worldPoint = position + world;
    // Measured from the test point, not from the start of the ray, and replaces the distance to
    // the cylinder. The normal remains the one from the base test.
    distance = (testPoint - worldPoint).Length();
    worldNormal = normal;
    return true;
}

// Picks a point to aim at and records its bone in mHitBone. Region 0 is the head, taken at the
// sight point; region 1 is the chest or an arm bone; any other value means the legs. Within a
// region the bone is drawn anew on each call, so repeated calls can return different points.
KvVector3 SimHuman::GetTargetPoint(int32_t region) {
    static constexpr uint32_t kUpper[7] = {3, 8, 9, 10, 11, 12, 13};
    static constexpr uint32_t kLegs[8] = {15, 16, 17, 19, 20, 21, 14, 18};
    if (region == 0) {
        mHitBone = kHumanBoneHead;
        return mSightPoint;
    }
    KvRandom& random = GetGlobalRandom();
    mHitBone = region == 1 ? kUpper[random.NextRaw() % 7] : kLegs[random.NextRaw() % 8];
    return GetBonePosition(static_cast<int32_t>(mHitBone));
}

// Checks the bone byte alone, since every offset byte unpacks to something usable. GetPartPosition
// makes no such check, so a code from elsewhere belongs here first.
bool SimHuman::IsValidPartCode(uint32_t part) const {
    const uint32_t bone = part & 0xFFu;
    return bone >= kHumanBoneSpineFirst && bone <= kHumanBoneLegLast;
}

// Applies the same steps as the end of TestRay, but with the pose of this moment. A stored code
// therefore follows the body as it moves.
KvVector3 SimHuman::GetPartPosition(uint32_t part) {
    const auto bone = static_cast<int32_t>(part & 0xFFu);
    const KvVector3 offset = UnpackHitOffset(part);
    KvVector3 bonePosition;
    KvQuaternion boneRotation;
    mMotion->GetBoneFrame(bone, bonePosition, boneRotation);
    KvVector3 rotated;
    boneRotation.RotateVector(rotated, offset);
    KvVector3 world;
    GetWorldOrientation().RotateVector(world, bonePosition + rotated);
    return GetWorldPosition() + world;
}

// Invulnerability covers every soldier, while the superman rule covers just the local player's
// own. Without a rules manager the damage goes through.
bool SimHuman::PassesDamageGate() const {
    if (!mDamageable) {
        return false;
    }
    if (gOruRulesMgr && gOruRulesMgr->IsInvulnerable()) {
        return false;
    }
    if (IsLocalPlayerSoldier() && gOruRulesMgr && gOruRulesMgr->IsSuperman()) {
        return false;
    }
    // "teamsuperman" guards the player-led team, which the soldier AI will name; until then no
    // soldier counts as in it.
    return true;
}

void SimHuman::AdjustKillChance(float& chance) const {
    const CombatModelFile* model = gIOruDataMgr->GetCombatModel();
    if (!model) {
        return;
    }
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    // Arcade mode wins: its factor replaces the recruit one, and the two are never multiplied
    // together. The recruit factor needs difficulty 0 and a soldier without the second motion set.
    if (info && info->mArcadeMode) {
        chance *= model->mArcadeModeKillChanceFactor;
    } else if (gOruRulesMgr && gOruRulesMgr->GetDifficultyLevel() == 0 && !mMotion->mSecondMotionSet) {
        chance *= model->mRecruitFriendlyKillChanceFactor;
    }
}

// Hands the wound on as a message and changes nothing on the soldier. The order of the Add calls
// is the order of the parameters, so a change here must be matched wherever they are read.
void SimHuman::PostWound(uint8_t bone, uint8_t flags, const KvVector3& point, const KvVector3& direction,
                         int32_t deathMotion) {
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* wound = KvGameMessage::Create(kMsgID_SoldierCasualty);
    wound->AddLong(GetId());
    wound->AddUChar(bone);
    wound->AddUChar(flags);
    wound->AddFloat3(point.x, point.y, point.z);
    wound->AddFloat3(direction.x, direction.y, direction.z);
    wound->AddInt(deathMotion);
    wound->SetRecipientsMode1(1);
    gKvGameMessageMgr->PostIfGroupOwner(1, wound, 0);
    // Gives up the reference from Create once posting is done.
    wound->RemoveRef();
}

// Energy goes in as what the shot still carries and comes out as what is left for the next thing
// it meets. The early exits set it to zero, so the shot ends at this soldier.
void SimHuman::ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                            const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                            const KvVector3& direction, float& energy) {
    (void)point, (void)normal, (void)muzzle;
    if (!PassesDamageGate()) {
        energy = 0.0f;
        return;
    }
    // The range is checked before narrowing to 16 bits; otherwise 65536 would turn into gun 0.
    const GunFile* gun =
        gunId >= 0 && gunId <= 0xFFFF ? gIOruDataMgr->GetGun(static_cast<uint16_t>(gunId)) : nullptr;
    const CombatModelFile* model = gIOruDataMgr->GetCombatModel();
    if (!gun || !model || !mActorData) {
        KvLog("SimHuman::HitByShot: soldier ", GetId(), " hit by gun ", gunId,
              " without its gun, combat model or actor data, dropped");
        energy = 0.0f;
        return;
    }
    // The vehicle learns of the shot even if the armour then stops it.
    if (mInVehicle && gKvGameObjectMgr) {
        if (auto* vehicle = dynamic_cast<SimVehicle*>(gKvGameObjectMgr->GetObject(mVehicleId))) {
            vehicle->SetOccupantShot();
        }
    }
    SimHuman* attacker = HitSoldierBehind(shooter);
    const bool sameCompany = attacker && attacker->GetCompanyIndex() == GetCompanyIndex();
    if (shooter && IsAlive() && attacker) {
        mLastAttackerName = attacker->GetDisplayName();
        // A soldier who fired himself gains a hit, but one manning a gun does not, and neither
        // does one who hits his own company. The attacker's name is kept in all these cases while
        // the victim lives.
        if (attacker == shooter && !sameCompany) {
            ++attacker->mShooterStats.mHits;
        }
    }
    const auto bone = static_cast<int32_t>(part & 0xFFu);
    const KvVector3 offset = UnpackHitOffset(part);
    // Reversed, the direction points back to where the shot came from. It is turned into the
    // bone's frame to match the offset, which is also kept there.
    const KvVector3 back = WorldToBoneDirection(direction * -1.0f, bone);
    const int32_t deathMotion = mMotion->ChooseDeathMotion(bone);

    // Speed is a quadratic in distance: coefficients 800, -0.5 and 0 give 750 at 100.
    const float v = gun->mVelocityCoefficients[0] + gun->mVelocityCoefficients[1] * distance +
                    gun->mVelocityCoefficients[2] * distance * distance;
    const float armour = HitArmour(*model, mActorData, bone);
    const float k = (gun->mKillCoefficients[0] * v + gun->mKillCoefficients[1] * v * v - armour) * energy;
    // The armour has absorbed everything. The hit is still posted, marked as blocked, and leaving
    // here also keeps the division by k below away from zero.
    if (k <= 0.0f) {
        energy = 0.0f;
        PostWound(static_cast<uint8_t>(bone), kWoundBlocked | kWoundImpact, offset, back, deathMotion);
        return;
    }
    const float factor = HitBallisticFactor(*model, bone);
    // A factor of 300 against a strength of 1000 gives a chance of 0.7. A strength below the
    // factor makes it negative, and then the draw cannot kill.
    float chance = 1.0f - factor / k;
    AdjustKillChance(chance);
    const HitRegion* region = HitRegionOf(bone);
    // Strength and armour are scaled to 0 to 1 before the tissue loss is taken off. With k 1000,
    // armour 200 and a chest hit, 0.5 - 0.1 - 0.3 leaves 0.1, so the shot loses 0.9 of its energy.
    const float x = std::min(k, 2000.0f) / 2000.0f;
    const float y = std::clamp(armour, 0.0f, 2000.0f) / 2000.0f;
    const float s = region ? region->mTissueLoss : 0.0f;
    energy = energy - (1.0f - (x - y - s));

    const float r = GetGlobalRandom().NextUnit();
    // Luck is not the only way to die: when the wounds already taken equal the rating, this hit
    // kills whatever was drawn.
    const bool killed = r <= chance || GetWeaponRating() == mWoundCount;
    // Credit is given while the victim still counts as alive, so shots into a body add no kills. A
    // kill within the company goes to a separate count.
    if (killed && IsAlive()) {
        SimHuman* killer = attacker;
        if (killer) {
            mKillerId = killer->GetId();
            if (killer->GetCompanyIndex() != GetCompanyIndex()) {
                ++killer->mShooterStats.mKills;
            } else {
                ++killer->mShooterStats.mFriendlyKills;
            }
            // The notice is for the local player and is left out when victim and killer are both
            // active.
            if (!(IsActive() && killer->IsActive())) {
                HitPostKillNotice(GetId(), killer->GetId());
            }
        }
    }
    PostWound(static_cast<uint8_t>(bone), static_cast<uint8_t>(kWoundImpact | (killed ? kWoundKilled : 0)),
              offset, back, deathMotion);
}

// Follows the shot's course without energy, since a blast does not travel on through the body. The
// source must itself be a soldier to be credited; the manner of a gun is not looked up.
void SimHuman::ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode,
                                bool direct, bool directional, bool frontSide, bool inZone,
                                const KvPlane* planes, float distance, const KvVector3& origin,
                                const KvVector3& direction, bool first) {
    (void)direct, (void)planes;
    if (!PassesDamageGate()) {
        return;
    }
    const CombatModelFile* model = gIOruDataMgr->GetCombatModel();
    if (!model || !mActorData) {
        KvLog("SimHuman::HitByBlast: soldier ", GetId(), " without the combat model or actor data, dropped");
        return;
    }
    auto* attacker = dynamic_cast<SimHuman*>(source);
    if (attacker && IsAlive()) {
        mLastAttackerName = attacker->GetDisplayName();
        // Limited to the first call, so one blast that strikes several parts counts as one hit.
        if (first && attacker->GetCompanyIndex() != GetCompanyIndex()) {
            ++attacker->mExplosiveStats.mHits;
        }
    }
    const auto bone = static_cast<int32_t>(hitCode & 0xFFu);
    // A directional charge has four coefficient sets: the side picks 0 or 1 and the zone adds 2,
    // so behind and inside the zone is set 3. Other charges use set 0.
    const int32_t set = directional ? (frontSide ? 0 : 1) + (inZone ? 2 : 0) : 0;
    const float* c = data.mCombatCoefficients[set];
    const float v = c[ExplosionData::kRowV0] + c[ExplosionData::kRowV1] * distance +
                    c[ExplosionData::kRowV2] * distance * distance;
    const float armour = HitArmour(*model, mActorData, bone);
    const float k = c[ExplosionData::kRowK1] * v + c[ExplosionData::kRowK2] * v * v - armour;
    const bool stunOnly = data.mStunOnly != 0;
    // Unlike a shot stopped by armour, a blast that is too weak posts nothing at all. A stun
    // charge goes on regardless, because it needs no strength to take effect.
    if (k <= 0.0f && !stunOnly) {
        return;
    }
    float chance = 1.0f - HitBallisticFactor(*model, bone) / k;
    AdjustKillChance(chance);
    bool killed = false;
    // A stun charge skips the roll, so it cannot kill even a soldier whose wounds have reached the
    // rating.
    if (!stunOnly) {
        const float r = GetGlobalRandom().NextUnit();
        killed = r <= chance || GetWeaponRating() == mWoundCount;
    }
    if (killed && attacker && IsAlive()) {
        mKillerId = attacker->GetId();
        if (!(IsActive() && attacker->IsActive())) {
            HitPostKillNotice(GetId(), attacker->GetId());
        }
        if (attacker->GetCompanyIndex() != GetCompanyIndex()) {
            ++attacker->mExplosiveStats.mKills;
        } else {
            ++attacker->mExplosiveStats.mFriendlyKills;
        }
    }
    // Height is dropped so that a blast above or below still counts as front or back. An angle
    // under 90 degrees between the facing and the way back to the blast gives 1, the rest gives 2.
    const KvVector3 facing(mState.mHeadingVector.x, mState.mHeadingVector.y, 0.0f);
    const KvVector3 away(-direction.x, -direction.y, 0.0f);
    mBlastDirection = AngleBetweenVectors(facing, away) < kHalfPi ? 1 : 2;
    const int32_t deathMotion = mMotion->ChooseDeathMotion(bone);
    const auto flags = static_cast<uint8_t>(kWoundSilent | (killed ? kWoundKilled : 0) |
                                            (first ? kWoundWhump : 0) | (stunOnly ? kWoundStun : 0));
    // The origin and direction are passed as they came, not turned into the bone's frame as for a
    // shot.
    PostWound(static_cast<uint8_t>(bone), flags, origin, direction * -1.0f, deathMotion);
}

// Turns the height fallen into a speed, adjusts it for the soldier and the ground, and posts one
// fatal wound, several lesser ones or none. A higher rating softens the landing by up to a tenth,
// and each wound already carried adds a tenth.
void SimHuman::ApplyFallDamage(float landingHeight) {
    mFallDamageHeight = landingHeight;
    const int32_t rating = GetWeaponRating();
    const float m1 = rating > 2 ? 0.90f : (rating > 1 ? 0.95f : 1.0f);
    const float m2 = 1.0f + 0.1f * static_cast<float>(mState.GetWoundCount());
    const float m3 = 1.0f;
    const float w = mInventory.GetTotalWeight();
    // Load shifts the speed by up to a quarter within the range 4 to 24: weight 4 gives -0.25,
    // 13.5 gives 0 from either branch, and 24 gives 0.25.
    const float m4 = w <= 13.5f ? -0.25f * (1.0f - (w - 4.0f) / 9.5f) : 0.25f * (1.0f - (24.0f - w) / 10.5f);
    // Landing higher than the fall began counts as no drop, which also keeps the square root off
    // negative numbers.
    const float drop = std::max(mFallStartHeight - landingHeight, 0.0f);
    // A drop of 3 gives about 5.4 before the factors, just enough to wound.
    const float speed = 9.8f * FastSqrt(drop / 9.8f) * m3 * m1 * m2 * (1.0f + m4);
    float x = speed * GetGlobalRandom().RangeFloat(0.9f, 1.1f);
    // The floor may have no material, and then the speed stands. Material 10 takes off a fixed 5,
    // while 6, 7 and 8 take off a tenth.
    if (const auto* material = static_cast<const KvMaterialRecord*>(mFloorMaterial)) {
        const uint32_t id = material->mMaterialId;
        if (id == 10) {
            x -= 5.0f;
        } else if (id == 6 || id == 7 || id == 8) {
            x *= 0.9f;
        }
    }
    KvRandom& random = GetGlobalRandom();
    if (x > kHitFallLethal) {
        PostFallWound(random.NextBool() ? kHitRightCalf : kHitLeftCalf, false);
        return;
    }
    // The cast cuts towards zero: 5.4 gives one wound and 7.5 gives 1 + 2 = 3. At 4.5 both parts
    // are 0, and lower speeds go negative, so the loop does not run.
    const int32_t n = (x > kHitFallWounding ? 1 : 0) + static_cast<int32_t>(x - kHitFallWounding);
    for (int32_t i = 0; i < n; ++i) {
        PostFallWound(random.NextBool() ? kHitRightCalf : kHitLeftCalf, true);
    }
}

// Passes the gate for itself, as ApplyFallDamage does not ask. There is no striking object, so the
// offset is zero and the direction points straight down.
void SimHuman::PostFallWound(int32_t bone, bool woundOnly) {
    if (!PassesDamageGate()) {
        return;
    }
    const int32_t deathMotion = mMotion->ChooseDeathMotion(bone);
    PostWound(static_cast<uint8_t>(bone),
              static_cast<uint8_t>(kWoundNoReaction | (woundOnly ? 0 : kWoundKilled)), KvVector3(),
              KvVector3(0.0f, 0.0f, -1.0f), deathMotion);
}

// The one place the rating is fetched, so shots, blasts and falls measure a soldier by the same
// number.
int32_t SimHuman::GetWeaponRating() {
    return gIOruSimulationMgr->GetWeaponRatingInt(this);
}
