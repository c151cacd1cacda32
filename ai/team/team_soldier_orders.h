#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

class AIFireTeam;
class AISoldier;
class CoverAreaBehavior;
class ProbeBehavior;
class RunForCoverBehavior;
class SuppressBehavior;
struct ThreatRecord;

// The work orders that the team behaviours which hold a team in place hand to their soldiers, and
// the few questions they share. Every order goes on top of the soldier's stack, so the last one
// pushed runs first.

inline constexpr float kAITeamCoverRunRadius = 30.01f;
inline constexpr float kAITeamAnywhere = 998001.0f;

float AITeamNow();
float AITeamRandom(float lo, float hi);
// A human under the AI's control.
bool AITeamIsActive(const AISoldier* soldier);
int32_t AITeamTopType(const AISoldier* soldier);

// A cover from the AI manager's pool watching the point along the x axis, until the end time when
// there is one (-1: none).
CoverAreaBehavior* AITeamPushCover(AISoldier* soldier, const KvVector3& point, float arc,
                                   float endTime = -1.0f);
RunForCoverBehavior* AITeamPushRunForCover(AISoldier* soldier, const KvVector3& from, float radius);
SuppressBehavior* AITeamPushSuppress(AISoldier* soldier, const KvVector3& point, float endTime);
// A probe toward the target that gives up after walking maxDistance.
ProbeBehavior* AITeamPushProbe(AISoldier* soldier, const KvVector3& target, float maxDistance);

// The record nearest to the point whose object lives; with `withDead` any record whose object is
// still in the world. Null without one.
const ThreatRecord* AITeamNearestThreat(const AIFireTeam* team, const KvVector3& point, bool withDead);
// The record seen last whose object lives, or null.
const ThreatRecord* AITeamLatestLivingThreat(const AIFireTeam* team);
// Where a soldier looks from cover: his nearest living threat, else the portal toward the
// threats, else the team's last contact.
KvVector3 AITeamWatchPoint(const AIFireTeam* team, const AISoldier* soldier);
// A team led by a player gives up once the first member the player steers walks 5 m or more
// beyond where he was told to stay.
bool AITeamStaysWithPlayer(const AIFireTeam* team);
// False while some able soldier still runs for cover or suppresses.
bool NoneTakingCover(const AIFireTeam* team);
// Every able soldier runs for cover from his nearest living enemy; one whose enemies are all dead
// has nothing to run from and keeps what he does.
void AITeamRunForCover(AIFireTeam* team);
// Every able soldier with nothing to do watches his watch point.
void AITeamCoverIdle(AIFireTeam* team, float arc);
