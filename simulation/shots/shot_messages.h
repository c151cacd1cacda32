#pragma once

// What the shot, impact, detonation and report handlers share: reading and checking their
// parameters and addressing their posts.

#include <cmath>
#include <cstdint>

#include "foundation/maths/vector.h"
#include "foundation/memory/object.h"
#include "framework/messages/game_message.h"
#include "simulation/oru_sim_controller.h"

class KvCollisionFace;
class KvSimRoom;

inline constexpr uint8_t kShotGroup = 1;
inline constexpr uint8_t kShotMajorStateEnded = 7;
// Bullet holes and pass-through effects are drawn only inside this square.
inline constexpr float kShotEffectLimit = 512.0f;

// False when any component is not a finite number.
inline bool ShotReadVector(const KvGameMessage* message, int32_t i, KvVector3& out) {
    const KvObject* param = message->GetParam(i);
    const float* v = param ? param->GetFloat3() : nullptr;
    if (!v || !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
        return false;
    }
    out = KvVector3(v[0], v[1], v[2]);
    return true;
}

inline bool ShotIsZero(const KvVector3& v) {
    return std::fabs(static_cast<double>(v.x)) <= 1e-6 && std::fabs(static_cast<double>(v.y)) <= 1e-6 &&
           std::fabs(static_cast<double>(v.z)) <= 1e-6;
}

inline bool ShotInsideEffectSquare(const KvVector3& p) {
    return p.x > -kShotEffectLimit && p.x < kShotEffectLimit && p.y > -kShotEffectLimit &&
           p.y < kShotEffectLimit;
}

inline void ShotAddVector(KvGameMessage* message, const KvVector3& v) {
    message->AddFloat3(v.x, v.y, v.z);
}

// The controller of a game object, or null.
OruSimController* ShotFindController(int32_t objectId);
// Material id in the high byte, the room's low byte in the low one: the layout peers read.
uint16_t ShotImpactCode(const KvCollisionFace* face, uint16_t roomId);
// To recipient group 1 in the mode, posted here, the creator's reference dropped.
void ShotPost(KvGameMessage* message, uint8_t mode);
// Message 410: point, normal, code and the whole room id after them.
void ShotPostImpactEffect(const KvVector3& point, const KvVector3& normal, uint16_t code, uint16_t roomId);
