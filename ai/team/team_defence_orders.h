#pragma once

#include "foundation/maths/vector.h"

class AIFireTeam;
class AISoldier;
struct ThreatRecord;

// The orders the three defences of a fire team in a fight (the building, the zone, the escorted
// vehicle) hand their soldiers, and the questions they share. Every order goes on top of the
// soldier's stack, so the last one pushed runs first.

inline constexpr float kAIDefencePi = 3.14159265358979f;
inline constexpr float kAIDefenceThrowSpread = kAIDefencePi / 6.0f;

float AIDefenceNow();
float AIDefenceSquared(const KvVector3& a, const KvVector3& b);
void AIDefencePushCover(AISoldier* soldier, const KvVector3& point, float arc);
void AIDefencePushRunForCover(AISoldier* soldier, const KvVector3& from, float radius);
void AIDefencePushWalk(AISoldier* soldier, const KvVector3& to);
// Watching out of the station, after walking to it.
void AIDefencePushStation(AISoldier* soldier, const KvVector3& position, const KvVector3& facing, float arc);
void AIDefencePushSuppress(AISoldier* soldier, const KvVector3& point, float now);
// Nothing to do but watch from cover.
bool AIDefenceIsFreeForOrders(const AISoldier* soldier);
// The team's threat nearest to the point whose object is alive; null without one.
ThreatRecord* AINearestLivingThreat(AIFireTeam* team, const KvVector3& point);
