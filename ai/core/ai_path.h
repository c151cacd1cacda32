#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"

class AIBehaviorStack;
class IOruSimController;
class KvPathPoint;
class KvSimLevel;
class KvTransitionLine;

// A walking route from a start on one level to a goal on the same or another level, found a
// slice of work at a time and handed over as stacks of location behaviours in travel order.
// Within a level it is an A* search over the level's path points; across levels it first finds
// a chain of transition lines over the levels' route tables, then searches the first and last
// levels and copies the stored routes of the levels between.
class AIPath {
public:
    // Work units: 2 per point initialised, the level's point count per choice, 1 per link.
    static constexpr int32_t kInitialiseCost = 2;

    AIPath() = default;
    ~AIPath();
    AIPath(const AIPath&) = delete;
    AIPath& operator=(const AIPath&) = delete;

    // Refused (an empty log line, false) while searching, without a start level, or when no goal
    // level is given or found at the goal; the level found is written back.
    bool Start(const KvVector3& start, const KvVector3& goal, KvSimLevel* startLevel, KvSimLevel*& goalLevel,
               uint32_t callerTag);
    // False when not searching or when the search failed; true while working (done false) and
    // once the path is complete (done true).
    bool Update(int32_t budget, bool& done);
    // The caller owns a stack it takes.
    AIBehaviorStack* TakeFirstStack();
    AIBehaviorStack* TakeMiddleStack();
    AIBehaviorStack* TakeLastStack();
    // Ends the search and gives back everything it holds, route records included.
    void Reset();
    // Gives back the stacks, the route and the route records, before the path is deleted.
    void Clear();

    bool IsSearching() const { return mSearching != 0; }
    float GetLength() const { return mLength; }
    bool IsStartUnreachable() const { return mStartUnreachable != 0; }
    bool HasNoRoute() const { return mNoRoute != 0; }
    int32_t GetSearchId() const { return mSearchId; }
    const std::vector<KvTransitionLine*>& GetRoute() const { return mRoute; }
    AIBehaviorStack* GetFirstStack() const { return mFirstStack; }
    AIBehaviorStack* GetMiddleStack() const { return mMiddleStack; }
    AIBehaviorStack* GetLastStack() const { return mLastStack; }

    // Where a caller wants the order points were expanded in (the debug view, tests); null
    // otherwise.
    std::vector<int32_t>* mExpansionLog = nullptr;
    // Chooses by scanning every point, as the budget charges, instead of from the open heap;
    // both give the same order.
    bool mScanOpenPoints = false;

private:
    enum class Outcome { Failed, Working, Done };

    void ReleaseStacks();
    void ReleaseRouteRecords();
    void Fail();
    Outcome SearchLevel(const KvVector3& from, const KvVector3& to, KvSimLevel* level, AIBehaviorStack* stack,
                        int32_t& budget);
    // Not done when the budget ran out first.
    bool InitialiseLevel(const KvVector3& from, const KvVector3& to, KvSimLevel* level, int32_t& budget);
    Outcome ExpandLevel(const KvVector3& to, KvSimLevel* level, int32_t& budget);
    int32_t ChooseOpenPoint(KvSimLevel* level);
    void BuildLevelPath(const KvVector3& from, const KvVector3& to, KvSimLevel* level,
                        AIBehaviorStack* stack);
    Outcome SearchRoute(int32_t& budget);
    bool FindTransitionRoute();
    bool BuildMiddleLeg();
    void JoinLegs();
    void PushOpen(int32_t index, float sum);

    int32_t mSearchId = -1;
    uint8_t mSearching = 0;
    // Set once the path is complete or the search failed; Update answers from them.
    uint8_t mComplete = 0;
    uint8_t mFailed = 0;
    int32_t mResumeIndex = 0;
    int32_t mMultiLevel = 0;
    int32_t mLevelStage = 0;
    int32_t mRouteStage = 0;
    KvVector3 mStart;
    KvVector3 mGoal;
    KvSimLevel* mStartLevel = nullptr;
    KvSimLevel* mGoalLevel = nullptr;
    // Index on the level last searched; -1 when the direct line was used.
    int32_t mEndPoint = -1;
    std::vector<KvTransitionLine*> mRoute;
    AIBehaviorStack* mFirstStack = nullptr;
    AIBehaviorStack* mMiddleStack = nullptr;
    AIBehaviorStack* mLastStack = nullptr;
    float mLength = 0.0f;
    uint8_t mStartUnreachable = 0;
    uint8_t mNoRoute = 0;
    uint32_t mCallerTag = 0;
    bool mReachesPoint = false;
    // Open points by g + h, then index: the order a full scan would choose them in. Entries
    // whose point has since closed or improved are skipped when they come up.
    std::vector<std::pair<float, int32_t>> mOpen;
    // The transition lines' route fields, by the line's place in the scene, for this search.
    struct LineState {
        float mCost = 0.0f;
        int32_t mPrevious = -1;
        uint8_t mClosed = 0;
        int32_t mHops = 0;
    };
    std::vector<LineState> mLines;
};

// Two corner points around a vehicle's footprint grown by 1 m, at the top of the stack: the
// corner nearest `from`, then, unless the goal lies inside the box, its neighbour nearer the
// goal. False (logged) without a vehicle to go round.
bool DetourAroundVehicle(AIBehaviorStack* stack, const KvVector3& from, const KvVector3& to,
                         IOruSimController* vehicle, bool& goalInside);
