/*
 * Implements the shared part of the AI units, their saved record and a default trail point, and
 * two geometric questions about threats. IsInWatchCone works on plain vectors, while
 * FindThreatPortal goes from a soldier to his room and team and picks a portal by distance.
 */
#include "ai/core/ai_object.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "simulation/oru_sim_controller.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {
const KvVector3 kAIObjectForward(1.0f, 0.0f, 0.0f);
} // namespace

void AIObject::Load(KvBinaryReader& in) {
    // The order must match Save; changing one side alone would misread everything after it.
    ReadKvString(in, mName);
    mBehaviors->Load(in);
}

void AIObject::Save(KvBinaryWriter& out) const {
    WriteKvString(out, mName);
    mBehaviors->Save(out);
}

// Returns a reference, so the value has to be an object that outlives the call.
const KvVector3& AIObject::GetTrailPoint(int32_t index) const {
    (void)index;
    return kAIObjectForward;
}

bool IsInWatchCone(const KvVector3& point, const KvVector3& apex, const KvVector3& facing, float halfAngle) {
    const float dx = point.x - apex.x;
    const float dy = point.y - apex.y;
    const float squared = dx * dx + dy * dy;
    // Also keeps the division below away from a zero length.
    if (squared < 0.01f) {
        return true;
    }
    const float length = std::sqrt(squared);
    // Rounding can push the quotient just past 1, where acos gives NaN and the comparison would
    // wrongly fail. For an offset of (10, 4) and facing (1, 0) the cosine is 0.928, an angle of
    // 0.38.
    const float cosine = std::clamp((dx * facing.x + dy * facing.y) / length, -1.0f, 1.0f);
    return std::acos(cosine) < halfAngle;
}

namespace {

float AISquaredDistance(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return KvVector3::Dot(d, d);
}

} // namespace

KvSimPortal* FindThreatPortal(const AISoldier* soldier) {
    if (!soldier || !soldier->mFireTeam || !gKvSimScene) {
        return nullptr;
    }
    IOruSimController* human = soldier->GetHuman();
    const KvSimLevel* level = human ? gKvSimScene->FindLevelById(human->GetLevelId()) : nullptr;
    KvSimRoom* room = level ? level->mRoom : nullptr;
    if (!room) {
        return nullptr;
    }
    const AIFireTeam* team = soldier->mFireTeam;
    // The last contact stands only if there are no threats; otherwise the loop replaces it.
    KvVector3 target = team->mLastContactPoint;
    if (!team->mThreats.empty()) {
        const KvVector3 body = soldier->GetBodyPoint();
        float nearest = FLT_MAX;
        for (const ThreatRecord& threat : team->mThreats) {
            const float distance = AISquaredDistance(threat.mPosition, body);
            if (distance < nearest) {
                nearest = distance;
                target = threat.mPosition;
            }
        }
    }
    KvSimPortal* best = nullptr;
    float bestDistance = FLT_MAX;
    for (int32_t i = 0; i < room->mPortals.GetCount(); ++i) {
        KvSimPortal* portal = room->mPortals[i];
        const float distance = AISquaredDistance(portal->mCentre, target);
        // The strict comparison lets the first of equally near portals win.
        if (distance < bestDistance) {
            best = portal;
            bestDistance = distance;
        }
    }
    return best;
}
