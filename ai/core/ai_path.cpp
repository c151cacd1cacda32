/*
 * Finds a walking route in budgeted slices and leaves it in stacks of location behaviours with the
 * nearest place on top. Start sets up the search, repeated Update calls carry it through its
 * stages, and Reset must follow before another Start is accepted. On one level, SearchLevel tries
 * the straight line, then initialises the path points, expands them and builds the stack. Across
 * levels, SearchRoute picks a chain of transition lines, copies stored routes for the levels
 * between, and runs SearchLevel on the start level and then the goal level. DetourAroundVehicle
 * stands apart and adds corner points to a stack it is given.
 */
#include "ai/core/ai_path.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <utility>

#include "ai/behaviors/location_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/intersection_2d.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "simulation/oru_sim_controller.h"
#include "world/paths/path_point.h"
#include "world/paths/path_queries.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/transition_line.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

// Search ids for a process without a scene.
uint32_t sAIPathFallbackKey = 0;

constexpr float kAIDetourGrowth = 1.0f;
// Height above the vehicle's position from which a detour corner looks down for the floor. The
// corner keeps this height when no floor is found.
constexpr float kAIDetourHeight = 5.0f;

KvVector2 AIFlat(const KvVector3& v) {
    return KvVector2(v.x, v.y);
}

float AIDistance(const KvVector3& a, const KvVector3& b) {
    return FastSqrt(DistanceSquaredVector3(a, b));
}

// TraceLevelPath reports a hit, so its answer is turned round here. The walker's radius and height
// come from the settings, so a gap too narrow for the walker does not count as clear.
bool AITraceClear(const KvVector3& a, const KvVector3& b, KvSimLevel* level) {
    const KvSimSettings& settings = KvSimSettings::Get();
    uint8_t climb = 0;
    return !TraceLevelPath(a, b, level, settings.mWalkerRadius, settings.mWalkerHeight, climb, 0, nullptr, 1);
}

// A walk from a to b on the level: it crosses none of the level's transition lines and meets no
// wall. The level test may be taken from the other end (`levelFrom`).
bool AIClearMove(const KvVector3& levelFrom, const KvVector3& levelTo, const KvVector3& a, const KvVector3& b,
                 KvSimLevel* level) {
    // The cheaper conditions guard the trace: a null level is never clear, and the trace runs only
    // when the walk stays on this level.
    return level && level->GetLevelAcross(AIFlat(levelFrom), AIFlat(levelTo)) == level &&
           AITraceClear(a, b, level);
}

bool AIClearMove(const KvVector3& a, const KvVector3& b, KvSimLevel* level) {
    return AIClearMove(a, b, a, b, level);
}

LocationBehavior* AITakeLocation(const KvVector3& point, KvSimLevel* level) {
    LocationBehavior* behavior = LocationBehavior::Create();
    behavior->SetLocation(point, level);
    return behavior;
}

// Each push goes on top of the earlier ones, so callers push the far end of a walk first and its
// start last.
void AIPushLocation(AIBehaviorStack* stack, const KvVector3& point, KvSimLevel* level) {
    stack->PushFront(AITakeLocation(point, level));
}

// Turns an index into a point, with null for a null level or an index out of range. BuildLevelPath
// relies on -1 giving null to end its walk back along the chain.
KvPathPoint* AIPoint(KvSimLevel* level, int32_t index) {
    return level && index >= 0 && index < level->mPathPoints.GetCount() ? &level->mPathPoints[index]
                                                                        : nullptr;
}

// The line's path point on the level's side; null when it has none there.
KvPathPoint* AILinePoint(const KvTransitionLine* line, KvSimLevel* level) {
    int32_t index = -1;
    return line && line->GetPathPoint(level, index) ? AIPoint(level, index) : nullptr;
}

const char* AILevelName(const KvSimLevel* level) {
    return level->mName.Chars() ? level->mName.Chars() : "";
}

// The extra cost of a line whose two sides differ in height by a step or more.
float AITransitionLineCost(const KvTransitionLine* line) {
    const KvPathPoint* first = AILinePoint(line, line->mFirstLevel);
    const KvPathPoint* second = AILinePoint(line, line->mSecondLevel);
    // A line with a path point on one side only has no height difference to measure, so it adds
    // nothing. FindTransitionRoute leaves such lines out on its own test.
    if (!first || !second) {
        return 0.0f;
    }
    const float rise = std::fabs(first->mPosition.z - second->mPosition.z);
    if (rise < KvSimSettings::Get().mClimbHeight) {
        return 0.0f;
    }
    const float c = 2.0f * rise + 250.0f;
    return c < 750.0f ? c + 750.0f : c;
}

// Gives the line's place in the scene's list, which is also its place in mLines. The line's own
// mIndex is tried first and believed only if that slot really holds the line; otherwise the list
// is searched, and -1 means it is not there.
int32_t AILineIndex(const KvArray<KvTransitionLine*>& lines, const KvTransitionLine* line) {
    if (line->mIndex >= 0 && line->mIndex < lines.GetCount() && lines[line->mIndex] == line) {
        return line->mIndex;
    }
    for (int32_t i = 0; i < lines.GetCount(); ++i) {
        if (lines[i] == line) {
            return i;
        }
    }
    return -1;
}

// Gives the line's place in the level's own list, which is the numbering the level's route table
// uses for route ends. It must not be mixed with the scene-wide index from AILineIndex.
int32_t AILevelLineIndex(const KvSimLevel* level, const KvTransitionLine* line) {
    for (int32_t i = 0; i < level->mTransitionLines.GetCount(); ++i) {
        if (level->mTransitionLines[i] == line) {
            return i;
        }
    }
    return -1;
}

// Joins a leg ending at a transition point to the next one starting there: the last point of
// the first and the first of the second move to half a metre either side of where the walk
// between their neighbours crosses the line, so the walker does not turn on the line itself.
void AISmoothTransitionJoin(AIBehaviorStack* first, AIBehaviorStack* second) {
    AIBehavior* last = first->GetBottom();
    AIBehavior* p = last ? last->mPrev : nullptr;
    AIBehavior* top = second->GetTop();
    AIBehavior* q = top ? top->mNext : nullptr;
    auto* lastAt = dynamic_cast<LocationBehavior*>(last);
    auto* pAt = dynamic_cast<LocationBehavior*>(p);
    auto* topAt = dynamic_cast<LocationBehavior*>(top);
    auto* qAt = dynamic_cast<LocationBehavior*>(q);
    // Both legs need at least two location entries, because the walk is measured between the
    // neighbours of the two points that meet. A leg of a single point leaves the join as it is.
    if (!dynamic_cast<LocationBehavior*>(first->GetTop()) || !lastAt || !pAt || !topAt || !qAt ||
        !pAt->mLevel || !qAt->mLevel) {
        return;
    }
    const KvVector3 from = pAt->mTarget;
    const KvVector3 to = qAt->mTarget;
    // The shortcut between the neighbours spans two levels, so it is traced on the first leg's
    // level one way and on the second leg's level the other way. Either trace being blocked keeps
    // the original points.
    if (!AITraceClear(from, to, pAt->mLevel) || !AITraceClear(to, from, qAt->mLevel)) {
        return;
    }
    KvTransitionLine* line = nullptr;
    pAt->mLevel->FindLineCrossed(AIFlat(from), AIFlat(to), line);
    KvVector2 cross;
    float t = 0.0f;
    if (!line || IntersectSegments2D(AIFlat(from), AIFlat(to), line->mA, line->mB, cross, t) != 1) {
        return;
    }
    KvVector2 d = AIFlat(to) - AIFlat(from);
    const float length = FastSqrt(KvVector2::Dot(d, d));
    // Coinciding neighbours give no direction to step along, and the division below would be by
    // zero.
    if (length <= 0.0f) {
        return;
    }
    d = d * (1.0f / length);
    const KvFloorTriangle* triangle = nullptr;
    float before = 0.0f;
    float after = 0.0f;
    // For a walk along +x that crosses the line at x = 10, the first leg then ends at x = 9.5 and
    // the second begins at x = 10.5.
    const KvVector2 a = cross - d * 0.5f;
    const KvVector2 b = cross + d * 0.5f;
    // The floor is looked for from just above the top of each level's floor box, so the search
    // starts higher than any floor in it. Both heights must be found before either point moves, so
    // a join is changed on both sides or not at all.
    if (!pAt->mLevel->FindFloorBelow(KvVector3(a.x, a.y, pAt->mLevel->mFloorBox.mMax.z + 0.1f), triangle,
                                     before) ||
        !qAt->mLevel->FindFloorBelow(KvVector3(b.x, b.y, qAt->mLevel->mFloorBox.mMax.z + 0.1f), triangle,
                                     after)) {
        return;
    }
    lastAt->SetLocation(KvVector3(a.x, a.y, before));
    topAt->SetLocation(KvVector3(b.x, b.y, after));
}

} // namespace

AIPath::~AIPath() {
    Clear();
}

bool AIPath::Start(const KvVector3& start, const KvVector3& goal, KvSimLevel* startLevel,
                   KvSimLevel*& goalLevel, uint32_t callerTag) {
    // mSearching stays set after the path completes or fails, so a path that is used again has to
    // go through Reset first.
    if (mSearching || !startLevel) {
        KvLog("");
        return false;
    }
    if (!goalLevel) {
        goalLevel = gKvSimScene ? gKvSimScene->FindLevelAt(goal) : nullptr;
        if (!goalLevel) {
            KvLog("");
            return false;
        }
    }
    // Records of an earlier search that was not reset are given back first.
    ReleaseRouteRecords();
    mStartUnreachable = 0;
    mNoRoute = 0;
    mComplete = 0;
    mFailed = 0;
    mSearching = 1;
    mLength = 0.0f;
    mResumeIndex = 0;
    const uint32_t key = gKvSimScene ? gKvSimScene->mPathCounters.NextRouteKey() : ++sAIPathFallbackKey;
    // Dropping the top bit keeps the id from going negative, since a negative id means that no
    // search holds records. A key of 0x80000005, for example, becomes 5.
    mSearchId = static_cast<int32_t>(key & 0x7FFFFFFFu);
    mStart = start;
    mGoal = goal;
    mStartLevel = startLevel;
    mGoalLevel = goalLevel;
    ReleaseStacks();
    mFirstStack = AIBehaviorStack::Take();
    // The middle and last stacks exist only for a search across levels. A search on one level puts
    // its whole path in the first stack.
    mMultiLevel = startLevel != goalLevel ? 1 : 0;
    if (mMultiLevel) {
        mMiddleStack = AIBehaviorStack::Take();
        mLastStack = AIBehaviorStack::Take();
    }
    mLevelStage = 0;
    mRouteStage = 0;
    mEndPoint = -1;
    mRoute.clear();
    mOpen.clear();
    mCallerTag = callerTag;
    return true;
}

// The budget is a copy that the search stages count down, so work left over is not reported to the
// caller. After completion each further call answers true with done set, and after a failure each
// answers false, until Reset.
bool AIPath::Update(int32_t budget, bool& done) {
    done = false;
    if (!mSearching || mFailed) {
        return false;
    }
    if (mComplete) {
        done = true;
        return true;
    }
    const Outcome outcome =
        mMultiLevel ? SearchRoute(budget) : SearchLevel(mStart, mGoal, mStartLevel, mFirstStack, budget);
    if (outcome == Outcome::Failed) {
        Fail();
        return false;
    }
    if (outcome == Outcome::Done) {
        mComplete = 1;
        done = true;
    }
    return true;
}

// Ownership passes by emptying the member, so a later Reset, Clear or destructor does not give
// back a stack the caller now holds. A second take returns null. Take stacks only once Update
// reports done, because the search pushes into them until then.
AIBehaviorStack* AIPath::TakeFirstStack() {
    return std::exchange(mFirstStack, nullptr);
}

AIBehaviorStack* AIPath::TakeMiddleStack() {
    return std::exchange(mMiddleStack, nullptr);
}

AIBehaviorStack* AIPath::TakeLastStack() {
    return std::exchange(mLastStack, nullptr);
}

void AIPath::ReleaseStacks() {
    for (AIBehaviorStack** stack : {&mFirstStack, &mMiddleStack, &mLastStack}) {
        AIBehaviorStack::GiveBack(*stack);
        *stack = nullptr;
    }
}

// Only the start and goal levels are searched point by point, so only they can hold records for
// this id. Both levels must still exist when this runs, and a search on one level must not release
// them twice.
void AIPath::ReleaseRouteRecords() {
    if (mSearchId < 0) {
        return;
    }
    const auto key = static_cast<uint32_t>(mSearchId);
    if (mStartLevel) {
        mStartLevel->ReleaseRouteRecords(key);
    }
    if (mGoalLevel && mGoalLevel != mStartLevel) {
        mGoalLevel->ReleaseRouteRecords(key);
    }
}

void AIPath::Reset() {
    mSearching = 0;
    mComplete = 0;
    mFailed = 0;
    ReleaseStacks();
    mRoute.clear();
    mLines.clear();
    mOpen.clear();
    // The records are found through the id and the two level pointers, so they have to go before
    // those are cleared below.
    ReleaseRouteRecords();
    mStartLevel = nullptr;
    mGoalLevel = nullptr;
    mSearchId = -1;
}

// The searching flag and the level pointers stay as they are, so this alone does not make the path
// ready for another Start. Setting the id to -1 keeps the destructor's own call from releasing the
// records again.
void AIPath::Clear() {
    ReleaseStacks();
    mRoute.clear();
    mLines.clear();
    mOpen.clear();
    ReleaseRouteRecords();
    mSearchId = -1;
}

void AIPath::Fail() {
    mFailed = 1;
}

// ---- one level ----

void AIPath::PushOpen(int32_t index, float sum) {
    mOpen.emplace_back(sum, index);
    std::push_heap(mOpen.begin(), mOpen.end(), std::greater<>());
}

// mLevelStage carries the search from one call to the next: 0 tries the straight line, 1
// initialises points, 2 expands them and 3 builds the path. The stack is filled only when the
// result is Done, so a paused or failed leg leaves it untouched.
AIPath::Outcome AIPath::SearchLevel(const KvVector3& from, const KvVector3& to, KvSimLevel* level,
                                    AIBehaviorStack* stack, int32_t& budget) {
    if (mLevelStage == 0) {
        // This test is not charged to the budget, so an unobstructed walk finishes in the call
        // that starts it, even with a budget of zero.
        if (AIClearMove(from, to, level)) {
            AIPushLocation(stack, to, level);
            AIPushLocation(stack, from, level);
            mLength += AIDistance(from, to);
            mEndPoint = -1;
            return Outcome::Done;
        }
        mLevelStage = 1;
        mResumeIndex = 0;
    }
    if (mLevelStage == 1) {
        const Outcome init = InitialiseLevel(from, to, level, budget) ? Outcome::Done : Outcome::Working;
        // Initialising may finish and use up the budget in the same call. The stage has then
        // already moved to 2, so the next call goes straight to expanding.
        if (init != Outcome::Done || budget <= 0) {
            return Outcome::Working;
        }
    }
    if (mLevelStage == 2) {
        const Outcome expanded = ExpandLevel(to, level, budget);
        if (expanded == Outcome::Failed) {
            return Outcome::Failed;
        }
        // A search that ends with the budget spent has already moved to stage 3, and the next call
        // only builds the path.
        if (expanded == Outcome::Working || budget <= 0) {
            return Outcome::Working;
        }
    }
    BuildLevelPath(from, to, level, stack);
    return Outcome::Done;
}

bool AIPath::InitialiseLevel(const KvVector3& from, const KvVector3& to, KvSimLevel* level, int32_t& budget) {
    // Index zero marks a fresh pass. The heap may still hold indices from the leg on the other
    // level, which would be meaningless here.
    if (mResumeIndex == 0) {
        mReachesPoint = false;
        mOpen.clear();
    }
    const auto key = static_cast<uint32_t>(mSearchId);
    const int32_t count = level->mPathPoints.GetCount();
    int32_t work = 0;
    for (int32_t i = mResumeIndex; i < count; ++i) {
        // The test comes before the work, so a slice may overrun by one point, but a budget of
        // zero or more still gets at least one point done. With a budget of 5, points 0 to 2 cost
        // 6, and the pass stops with 3 as the place to resume.
        if (work > budget) {
            mResumeIndex = i;
            budget -= work;
            return false;
        }
        KvPathPoint& point = level->mPathPoints[i];
        work += kInitialiseCost;
        KvPathRouteRecord* record = point.GetRouteRecord(key);
        if (!record) {
            continue;
        }
        record->mClosed = 0;
        record->mPrevious = -1;
        // FLT_MAX in mCost means the point is not reached yet, and in mSecondCost that its
        // distance to the goal has not been worked out. Both are tested for exactly this value
        // later.
        record->mCost = FLT_MAX;
        record->mSecondCost = FLT_MAX;
        record->mHopCount = 0;
        // Points the walker can reach directly from the start are the roots of the search. They
        // keep -1 as their previous point, which later ends the chain in BuildLevelPath.
        if (AIClearMove(from, point.mPosition, level)) {
            record->mCost = AIDistance(from, point.mPosition);
            record->mSecondCost = AIDistance(point.mPosition, to);
            mReachesPoint = true;
            PushOpen(i, record->mCost + record->mSecondCost);
        }
    }
    mResumeIndex = 0;
    budget -= work;
    mLevelStage = 2;
    // Only the search from the start runs on the start level: the last leg runs on the goal's.
    if (!mReachesPoint && level == mStartLevel) {
        mStartUnreachable = 1;
    }
    return true;
}

int32_t AIPath::ChooseOpenPoint(KvSimLevel* level) {
    const auto key = static_cast<uint32_t>(mSearchId);
    const int32_t count = level->mPathPoints.GetCount();
    if (mScanOpenPoints) {
        int32_t chosen = -1;
        float best = FLT_MAX;
        for (int32_t i = 0; i < count; ++i) {
            const KvPathRouteRecord* record = level->mPathPoints[i].FindRouteRecord(key);
            if (!record || record->mClosed || record->mCost == FLT_MAX) {
                continue;
            }
            const float sum = record->mCost + record->mSecondCost;
            // The strict comparison leaves a tie with the lower index, which matches the order of
            // the heap's pairs.
            if (chosen < 0 || sum < best) {
                chosen = i;
                best = sum;
            }
        }
        return chosen;
    }
    // An improved point is pushed again without removing its old entry. If a point goes in at 12
    // and is later improved to 9, the 9 comes up first and closes it, and the 12 is thrown away
    // when its turn comes.
    while (!mOpen.empty()) {
        std::pop_heap(mOpen.begin(), mOpen.end(), std::greater<>());
        const auto [sum, index] = mOpen.back();
        mOpen.pop_back();
        const KvPathRouteRecord* record =
            index < count ? level->mPathPoints[index].FindRouteRecord(key) : nullptr;
        // Exact equality is meant: the stored sum came from the same addition of the same two
        // costs, so a difference shows that the cost has changed since the push.
        if (record && !record->mClosed && record->mCost + record->mSecondCost == sum) {
            return index;
        }
    }
    return -1;
}

AIPath::Outcome AIPath::ExpandLevel(const KvVector3& to, KvSimLevel* level, int32_t& budget) {
    const auto key = static_cast<uint32_t>(mSearchId);
    const int32_t count = level->mPathPoints.GetCount();
    // The budget is tested only between points, so a point that has been chosen is expanded in
    // full. With 30 points and a budget of 10, one point is still expanded and the budget ends
    // below zero.
    while (budget > 0) {
        const int32_t chosen = ChooseOpenPoint(level);
        // The charge is the level's whole point count even when the heap makes the choice, so both
        // ways of choosing pause at the same places.
        budget -= count;
        // Nothing is open any more, so no reachable point has a clear walk to the goal.
        if (chosen < 0) {
            return Outcome::Failed;
        }
        if (mExpansionLog) {
            mExpansionLog->push_back(chosen);
        }
        KvPathPoint& point = level->mPathPoints[chosen];
        KvPathRouteRecord* record = point.GetRouteRecord(key);
        if (!record) {
            return Outcome::Failed;
        }
        // A closed point is not opened again, so its cost and previous point are final from here
        // on. That keeps the previous links free of loops.
        record->mClosed = 1;
        if (record->mPrevious == -1) {
            record->mHopCount = 1;
        } else {
            const KvPathPoint* previous = AIPoint(level, record->mPrevious);
            if (!previous) {
                KvLog("PATHFINDER ERROR: Could not find pathPoint ", record->mPrevious, " in level ",
                      AILevelName(level));
                return Outcome::Failed;
            }
            const KvPathRouteRecord* before = previous->FindRouteRecord(key);
            if (!before) {
                KvLog("PATHFINDER ERROR: Could not get pathfinding data for idnumber ", mSearchId,
                      " for pathPoint ", record->mPrevious, " in level ", AILevelName(level));
                return Outcome::Failed;
            }
            record->mHopCount = before->mHopCount + 1;
        }
        // The estimate is the straight distance to the goal, so once that walk is clear, cost plus
        // estimate is the exact length through this point. No open point had a smaller sum, so the
        // search stops here. The level test runs from the goal's end and the trace from the
        // point's.
        if (AIClearMove(to, point.mPosition, point.mPosition, to, level)) {
            mEndPoint = chosen;
            mLength += record->mCost + record->mSecondCost;
            mLevelStage = 3;
            return Outcome::Done;
        }
        for (int32_t l = 0; l < point.mLinks.GetCount(); ++l) {
            const KvPathLink link = point.mLinks[l];
            --budget;
            // A link to a point the level does not have fails the whole search; it is not passed
            // over.
            KvPathPoint* target = AIPoint(level, link.mNeighbour);
            if (!target) {
                KvLog("AIPath: path point ", chosen, " of level ", AILevelName(level), " links to ",
                      link.mNeighbour, ", which the level does not have");
                return Outcome::Failed;
            }
            KvPathRouteRecord* next = target->GetRouteRecord(key);
            if (!next || next->mClosed) {
                continue;
            }
            if (next->mSecondCost == FLT_MAX) {
                next->mSecondCost = AIDistance(target->mPosition, to);
            }
            const float cost = record->mCost + link.mCost;
            // Only a strictly cheaper way replaces the known one. The previous point changes
            // together with the cost, and the new sum needs its own heap entry because the old
            // entry no longer matches.
            if (cost < next->mCost) {
                next->mCost = cost;
                next->mPrevious = chosen;
                PushOpen(link.mNeighbour, next->mCost + next->mSecondCost);
            }
        }
    }
    return Outcome::Working;
}

void AIPath::BuildLevelPath(const KvVector3& from, const KvVector3& to, KvSimLevel* level,
                            AIBehaviorStack* stack) {
    if (mEndPoint < 0) {
        return;
    }
    const auto key = static_cast<uint32_t>(mSearchId);
    // The stack is built from the goal backwards. For a walk from the start through points 4 and
    // 7, the pushes are goal, 7, 4 and start, which leaves the start on top.
    AIPushLocation(stack, to, level);
    int32_t index = mEndPoint;
    // Each point's previous one closed before it, so the chain ends within the level's points.
    for (int32_t steps = 0; steps <= level->mPathPoints.GetCount(); ++steps) {
        const KvPathPoint* point = AIPoint(level, index);
        if (!point) {
            break;
        }
        AIPushLocation(stack, point->mPosition, level);
        const KvPathRouteRecord* record = point->FindRouteRecord(key);
        index = record ? record->mPrevious : -1;
    }
    AIPushLocation(stack, from, level);
    // Ready for the next leg, which begins again with the straight-line test.
    mLevelStage = 0;
}

// ---- across levels ----

AIPath::Outcome AIPath::SearchRoute(int32_t& budget) {
    if (mRouteStage == 0) {
        // The planning is not charged to the budget and runs to its end in a single call. Success
        // means mRoute holds at least one line, which the front and back calls below depend on.
        if (!FindTransitionRoute() || !BuildMiddleLeg()) {
            return Outcome::Failed;
        }
        mRouteStage = 1;
        mLevelStage = 0;
    }
    if (mRouteStage == 1) {
        const KvPathPoint* point = AILinePoint(mRoute.front(), mStartLevel);
        if (!point) {
            return Outcome::Failed;
        }
        const Outcome leg = SearchLevel(mStart, point->mPosition, mStartLevel, mFirstStack, budget);
        if (leg != Outcome::Done) {
            return leg;
        }
        mRouteStage = 2;
        mLevelStage = 0;
        if (budget <= 0) {
            return Outcome::Working;
        }
    }
    const KvPathPoint* point = AILinePoint(mRoute.back(), mGoalLevel);
    if (!point) {
        return Outcome::Failed;
    }
    const Outcome leg = SearchLevel(point->mPosition, mGoal, mGoalLevel, mLastStack, budget);
    // The ends can be smoothed only now, when every leg is complete.
    if (leg == Outcome::Done) {
        JoinLegs();
    }
    return leg;
}

// Runs a cheapest-first search whose nodes are transition lines. The start level's lines are the
// seeds, and the stored routes of each level reached lead on to its other lines. On success mRoute
// holds the chain in walking order; where it ends without a chain, mNoRoute is set.
bool AIPath::FindTransitionRoute() {
    if (mStartLevel == mGoalLevel) {
        return false;
    }
    if (!gKvSimScene) {
        mNoRoute = 1;
        return false;
    }
    const KvArray<KvTransitionLine*>& lines = gKvSimScene->mTransitionLines;
    const int32_t count = lines.GetCount();
    mLines.assign(static_cast<size_t>(count), LineState{FLT_MAX, -1, 0, 0});
    for (KvTransitionLine* line : mStartLevel->mTransitionLines) {
        const int32_t k = AILineIndex(lines, line);
        if (k >= 0) {
            const KvVector3 middle = line->GetMidpoint();
            mLines[static_cast<size_t>(k)].mCost =
                AIDistance(middle, mStart) + AIDistance(middle, mGoal) + AITransitionLineCost(line);
        }
    }
    // Each round closes one line, so there can be no more rounds than lines.
    for (int32_t round = 0; round < count; ++round) {
        int32_t chosen = -1;
        for (int32_t i = 0; i < count; ++i) {
            const LineState& state = mLines[static_cast<size_t>(i)];
            const KvTransitionLine* line = lines[i];
            // A line never reached has nothing to lead on from.
            if (state.mClosed || state.mCost == FLT_MAX || !AILinePoint(line, line->mFirstLevel) ||
                !AILinePoint(line, line->mSecondLevel)) {
                continue;
            }
            if (chosen < 0 || state.mCost < mLines[static_cast<size_t>(chosen)].mCost) {
                chosen = i;
            }
        }
        if (chosen < 0) {
            break;
        }
        LineState& state = mLines[static_cast<size_t>(chosen)];
        KvTransitionLine* line = lines[chosen];
        state.mClosed = 1;
        KvSimLevel* far = nullptr;
        if (state.mPrevious >= 0) {
            const KvTransitionLine* previous = lines[state.mPrevious];
            state.mHops = mLines[static_cast<size_t>(state.mPrevious)].mHops + 1;
            // The walker comes from a level that both lines share, so the line's other level is
            // the one being entered. If the previous line joins A and B and this one joins B and
            // C, B is shared and C is the far side.
            const bool firstShared =
                line->mFirstLevel == previous->mFirstLevel || line->mFirstLevel == previous->mSecondLevel;
            far = firstShared ? line->mSecondLevel : line->mFirstLevel;
        } else {
            state.mHops = 1;
            far = line->GetOtherLevel(mStartLevel);
        }
        // The goal is tested when a line is closed, not when it is first reached, so a cheaper
        // chain still open is taken first.
        if (far == mGoalLevel) {
            mLength += state.mCost;
            mRoute.clear();
            // The previous links run from the goal back to the start, which is why the list is
            // reversed afterwards. The size limit keeps the walk finite.
            for (int32_t k = chosen; k >= 0 && static_cast<int32_t>(mRoute.size()) < count;
                 k = mLines[static_cast<size_t>(k)].mPrevious) {
                mRoute.push_back(lines[k]);
            }
            std::reverse(mRoute.begin(), mRoute.end());
            return true;
        }
        const int32_t own = far ? AILevelLineIndex(far, line) : -1;
        // The far level does not list this line, so none of its routes can begin there and the
        // line leads no further.
        if (own < 0) {
            continue;
        }
        const KvLevelRouteTable& table = far->mRouteTable;
        for (int32_t r = 0; r < table.GetRouteCount(); ++r) {
            int32_t first = -1;
            int32_t second = -1;
            float routeCost = 0.0f;
            if (!table.GetRouteEnds(r, first, second) || !table.GetRouteCost(r, routeCost)) {
                continue;
            }
            // A stored route can be walked either way, so it serves if this line is at either end
            // of it.
            if (first != own && second != own) {
                continue;
            }
            const int32_t other = first == own ? second : first;
            const int32_t candidate = other >= 0 && other < far->mTransitionLines.GetCount()
                                          ? AILineIndex(lines, far->mTransitionLines[other])
                                          : -1;
            // A route end that matches no line of the level or of the scene ends the whole search
            // as having no route.
            if (candidate < 0) {
                KvLog("AIPath: route ", r, " of level ", AILevelName(far), " names transition line ", other,
                      ", which the level does not have");
                mNoRoute = 1;
                return false;
            }
            LineState& next = mLines[static_cast<size_t>(candidate)];
            if (next.mClosed) {
                continue;
            }
            const float step = routeCost + AITransitionLineCost(lines[candidate]);
            const float cost = line->MidpointDistance(*lines[candidate]) + step + state.mCost;
            if (cost < next.mCost) {
                next.mCost = cost;
                next.mPrevious = chosen;
            }
        }
    }
    mNoRoute = 1;
    return false;
}

bool AIPath::BuildMiddleLeg() {
    KvSimLevel* level = mGoalLevel;
    // Works from the goal back to the start, one level for each pair of neighbouring lines. With
    // three lines, k takes the values 2 and 1, giving the two levels between. With one line the
    // loop does not run and the middle stack stays empty.
    for (size_t k = mRoute.size(); k-- > 1;) {
        level = level ? mRoute[k]->GetOtherLevel(level) : nullptr;
        if (!level) {
            mNoRoute = 1;
            return false;
        }
        const int32_t earlier = AILevelLineIndex(level, mRoute[k - 1]);
        const int32_t later = AILevelLineIndex(level, mRoute[k]);
        const KvLevelRouteTable& table = level->mRouteTable;
        for (int32_t r = 0; r < table.GetRouteCount(); ++r) {
            int32_t first = -1;
            int32_t second = -1;
            if (!table.GetRouteEnds(r, first, second) ||
                !((first == earlier && second == later) || (first == later && second == earlier))) {
                continue;
            }
            const int32_t length = table.GetRouteLength(r);
            for (int32_t i = 0; i < length; ++i) {
                // Pushed at the top, so the far end of the walk goes first.
                const int32_t position = first == earlier ? length - 1 - i : i;
                int32_t index = -1;
                const KvPathPoint* point =
                    table.GetRoutePoint(r, position, index) ? AIPoint(level, index) : nullptr;
                if (!point) {
                    KvLog("AIPath: route ", r, " of level ", AILevelName(level), " names path point ", index,
                          ", which the level does not have");
                    mNoRoute = 1;
                    return false;
                }
                AIPushLocation(mMiddleStack, point->mPosition, level);
            }
        }
    }
    return true;
}

void AIPath::JoinLegs() {
    const bool first = !mFirstStack->IsEmpty();
    const bool middle = !mMiddleStack->IsEmpty();
    const bool last = !mLastStack->IsEmpty();
    if (first && middle) {
        AISmoothTransitionJoin(mFirstStack, mMiddleStack);
    }
    if (middle && last) {
        AISmoothTransitionJoin(mMiddleStack, mLastStack);
    }
    // With no middle leg the first and last legs meet at the same transition line and are joined
    // directly.
    if (!middle && first && last) {
        AISmoothTransitionJoin(mFirstStack, mLastStack);
    }
}

// ---- round a vehicle ----

bool DetourAroundVehicle(AIBehaviorStack* stack, const KvVector3& from, const KvVector3& to,
                         IOruSimController* vehicle, bool& goalInside) {
    goalInside = false;
    KvSimController* body = vehicle ? vehicle->GetSimController() : nullptr;
    if (!stack || !body) {
        KvLog("DetourAroundVehicle: no vehicle to go round");
        return false;
    }
    const KvVector3 facing = vehicle->GetFacingDirection();
    const KvVector3 centre = vehicle->GetPosition();
    // The vehicle's facing becomes the local x axis, so the box can be handled as an upright
    // rectangle. Facing along world +y gives a quarter turn, and a local step along +x becomes a
    // world step along +y.
    const KvQuaternion turn(KvVector3(0.0f, 0.0f, 1.0f), std::atan2(facing.y, facing.x));
    const KvQuaternion back = turn.Conjugate();
    KvVector3 localFrom;
    KvVector3 localTo;
    back.RotateVector(localFrom, from - centre);
    back.RotateVector(localTo, to - centre);
    const KvBoundingBox& box = body->mBox;
    const float x0 = box.mMin.x - kAIDetourGrowth;
    const float y0 = box.mMin.y - kAIDetourGrowth;
    const float x1 = box.mMax.x + kAIDetourGrowth;
    const float y1 = box.mMax.y + kAIDetourGrowth;
    const KvVector2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    int32_t nearest = 0;
    float best = FLT_MAX;
    // The goal counts as inside until one edge shows it to be outside. A goal exactly on an edge
    // still counts as inside.
    goalInside = true;
    for (int32_t i = 0; i < 4; ++i) {
        const KvVector2 toFrom = KvVector2(localFrom.x, localFrom.y) - corners[i];
        const float d = KvVector2::Dot(toFrom, toFrom);
        if (d < best) {
            best = d;
            nearest = i;
        }
        // The corners run anticlockwise, so each edge's outward normal is its direction turned right.
        const KvVector2 edge = corners[(i + 1) % 4] - corners[i];
        // On the first edge, from (x0, y0) to (x1, y0), this normal points towards -y, so a goal
        // with y below y0 gives a positive product and is outside.
        const KvVector2 outward(edge.y, -edge.x);
        if (KvVector2::Dot(KvVector2(localTo.x, localTo.y) - corners[i], outward) > 0.0f) {
            goalInside = false;
        }
    }
    KvSimLevel* level = body->mLevel;
    const auto push = [&](int32_t corner) {
        KvVector3 world;
        turn.RotateVector(world, KvVector3(corners[corner].x, corners[corner].y, kAIDetourHeight));
        world = world + centre;
        const KvFloorTriangle* triangle = nullptr;
        float height = 0.0f;
        // Without a level or a floor below, the corner keeps its raised height and is pushed all
        // the same.
        if (level && level->FindFloorBelow(world, triangle, height)) {
            world.z = height;
        }
        AIPushLocation(stack, world, level);
    };
    if (!goalInside) {
        // Adding 3 steps back one corner without going negative: from corner 0 the neighbours are
        // 3 and 1.
        const int32_t previous = (nearest + 3) % 4;
        const int32_t next = (nearest + 1) % 4;
        const KvVector2 goal(localTo.x, localTo.y);
        const KvVector2 toPrevious = goal - corners[previous];
        const KvVector2 toNext = goal - corners[next];
        // The second corner is pushed before the nearest one so that the nearest ends on top and
        // is walked to first. When both neighbours are equally far from the goal, the next one
        // anticlockwise is taken.
        push(KvVector2::Dot(toNext, toNext) <= KvVector2::Dot(toPrevious, toPrevious) ? next : previous);
    }
    push(nearest);
    return true;
}
