#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/vector.h"
#include "foundation/memory/memory_pool.h"

class KvSimScene;
class KvSimRoom;
class KvSimPortal;
class KvSimController;
class IOruSoundObject;
struct KvEffectParams;
struct KvListenerEnvironment;

// Sound costs are attenuations in hundredths of a decibel.
inline constexpr int32_t kRoomGraphMaxRooms = 99;
inline constexpr int32_t kRoomGraphNoRoute = 10000;
inline constexpr int32_t kRoomGraphUnknownPortalCost = 6000;
inline constexpr int32_t kRoomGraphDirectPortals = 8;
inline constexpr int32_t kRoomGraphDoorRecords = 12;
inline constexpr int32_t kSoundObstructionPenalty = 300;
// The mode of the rays that test whether a leg inside a room is obstructed.
inline constexpr uint32_t kSoundRayMode = 58;
inline constexpr float kRoomGraphBuildReference = 10.0f;

inline constexpr int32_t kPortalKindIntactGlass = 0;
inline constexpr int32_t kPortalKindClosedDoor = 1;
inline constexpr int32_t kPortalKindBrokenGlass = 2;
inline constexpr int32_t kPortalKindOpenDoor = 3;
inline constexpr int32_t kPortalKindLowOpening = 4;
inline constexpr int32_t kPortalKindOpening = 5;

// 0 up to the reference distance, then 2000 log10((d - D) / D + 1), truncated. A reference
// that is not positive cannot scale anything, so any distance beyond it costs the cap.
int32_t KvSoundAttenuation(float distance, float reference);

// Whether the straight way from one point to another through the room strikes anything. A ray
// that starts on a portal would pass through it at once, so it starts a step inside.
bool KvSoundLegBlocked(KvSimRoom* room, const KvVector3& from, const KvVector3& to, float distance);

// One way through a room, or the sum of a route's ways.
struct PortalPairInfo {
    // Reused while the reference distance moves by less than 0.01.
    int32_t GetTotal(float reference);
    void Invalidate() { mCacheValid = 0; }

    uint8_t mCacheValid = 0;
    float mCacheReference = 0.0f;
    int32_t mCachedTotal = 0;
    float mDistance = 0.0f;
    int32_t mPenalty = 0;
    int32_t mPortalCost = 0;
};

class PropPortalInfo {
public:
    virtual ~PropPortalInfo() = default;

    // The cost of the kind; an unknown kind costs 6000.
    int32_t GetRange() const;
    // From the portal's first controller; with the override a door takes the opening flag and
    // glass counts as broken.
    void ComputeKind(bool doorOverride, bool opening);

    KvSimPortal* mPortal = nullptr;
    int32_t mKind = -1;
};

// The portals of one room and the ways between them inside it.
class RoomPortalInfo {
public:
    virtual ~RoomPortalInfo() = default;

    void Init(KvSimRoom* room);
    // Null when either portal is not in the room.
    PortalPairInfo* FindPair(const KvSimPortal* from, const KvSimPortal* to);
    // 10000 when the portal is not in the room.
    int32_t GetPortalCost(const KvSimPortal* portal) const;
    // A leg towards a portal carries its cost; a leg away from one carries none.
    PortalPairInfo PointToPortal(const KvVector3& point, const KvSimPortal* portal) const;
    PortalPairInfo PortalToPoint(const KvSimPortal* portal, const KvVector3& point) const;
    // A door was operated: the portal's kind with the override, and its cost on every way that
    // leads to it. False when the portal is not in the room.
    bool UpdatePortalKind(const KvSimPortal* portal, bool opening);
    int32_t FindPortal(const KvSimPortal* portal) const;

    KvSimRoom* mRoom = nullptr;
    int32_t mPortalCount = 0;
    std::vector<PropPortalInfo> mPortals;
    // Row a, column b: from portal a to portal b.
    std::vector<PortalPairInfo> mPairs;

private:
    PortalPairInfo Leg(const KvVector3& point, const KvSimPortal* portal, bool towardsPortal) const;
};

struct RoomPairInfo {
    uint8_t mAdjacent = 0;
    // Graph indices from room i to room j, kept whole however long; empty: no route.
    std::vector<int32_t> mRoute;
    int32_t mDirectPortalCount = 0;
    std::array<KvSimPortal*, kRoomGraphDirectPortals> mDirectPortals{};
    // The crossing from room i into room j; for a route's own ends, the route's sums.
    PortalPairInfo mHop;
    KvSimPortal* mHopPortal = nullptr;
};

struct KvRoomRouteNode {
    KvRoomRouteNode* mParent = nullptr;
    KvRoomRouteNode* mChild = nullptr;
    float mG = 0.0f;
    float mH = 0.0f;
    float mF = 0.0f;
    int32_t mRoom = 0;
    int32_t mPreviousRoom = -1;
    KvRoomRouteNode* mNextFree = nullptr;
};

// The observed soldier, whose ears the 3D sounds are heard with unless the listener is detached.
struct KvSoundListener {
    KvSimRoom* mRoom = nullptr;
    KvVector3 mPosition;
    const KvSimController* mController = nullptr;
    // What the soldier says of his surroundings outdoors, when he says anything.
    bool mHasOutdoorEnvironment = false;
    uint32_t mOutdoorEnvironment = 0;
};

// A structure's roof when the probe found nothing over it.
inline constexpr uint32_t kRoofMaterialOpenSky = 3;
// A roof of this material makes no sound of rain.
inline constexpr uint32_t kRoofMaterialSilent = 21;
inline constexpr float kRoofProbeLength = 20.0f;
inline constexpr uint32_t kRoofProbeMode = 16;
inline constexpr float kRoofPointLift = 2.0f;

// How sound travels between the rooms of a map: portal costs, ways inside rooms, the cheapest
// route for every pair of rooms, and the door changes that alter them.
class KvRoomGraph {
public:
    struct DoorChange {
        int32_t mIsDoor = -1;
        float mApplyTime = 0.0f;
        KvSimController* mDoor = nullptr;
        KvSimRoom* mRoomA = nullptr;
        KvSimRoom* mRoomB = nullptr;
        // Null: the record is free.
        KvSimPortal* mPortal = nullptr;
        uint8_t mOpening = 0;
    };

    KvRoomGraph();
    ~KvRoomGraph();
    KvRoomGraph(const KvRoomGraph&) = delete;
    KvRoomGraph& operator=(const KvRoomGraph&) = delete;

    // Every route of a scene of 1 to 99 rooms; any other scene leaves the graph empty.
    void Build(KvSimScene& scene);
    void Release();
    // Between a build and the next release, however many rooms the scene had.
    bool IsBuilt() const { return mDoorChanges != nullptr; }

    int32_t GetRoomCount() const;
    // -1 for a room this graph was not built with.
    int32_t GraphIndex(const KvSimRoom* room) const;
    RoomPairInfo* GetPair(int32_t from, int32_t to);
    RoomPortalInfo* GetRoomInfo(int32_t index);
    // The portal to pass from room a towards room b; null for one room or no route.
    KvSimPortal* GetHopPortal(const KvSimRoom* a, const KvSimRoom* b);
    // A* over rooms. On success the route is stored both ways and the (start, goal) hop holds
    // the route's sums.
    bool FindRoute(int32_t start, int32_t goal, const KvVector3& startPoint, const KvVector3& goalPoint,
                   float reference);

    // At the game clock's time.
    void ScheduleDoorChange(KvSimController* door, bool opening);
    void ScheduleDoorChange(KvSimController* door, bool opening, float now);
    // Applies the changes that are due.
    void Update(float gameTime);
    const DoorChange* GetDoorChange(int32_t index) const;

    // True when the listener is out of range; otherwise the level, 0 to 100.
    // Rooms that no route joins are out of range.
    bool HearingLevel(KvSimRoom* sourceRoom, const KvVector3& source, KvSimRoom* listenerRoom,
                      const KvVector3& listener, const KvEffectParams& params, float& level);
    float AwarenessSoundFactor(KvSimRoom* sourceRoom, const KvVector3& source, KvSimRoom* listenerRoom,
                               const KvVector3& listener);
    // Switches the sound on or off and sets its gain for what stands between it and the
    // listener.
    void UpdateSoundOcclusion(IOruSoundObject& sound, bool checkOutdoor, const KvSoundListener& observed);
    // False when the listener is detached, missing or in no room, or indoors outside every
    // structure.
    bool GetListenerEnvironment(KvListenerEnvironment& out, const KvSoundListener& observed) const;
    // Each structure's roof material, and the sound manager's roof points.
    void ProbeStructureRoofs(KvSimScene& scene);
    // 0 for a structure the last probe did not reach.
    uint32_t GetRoofMaterial(uint32_t structureIndex) const;

private:
    struct Body;

    void BuildRoutes(KvSimScene& scene);
    float Heuristic(int32_t from, int32_t goal, float reference);
    float EdgeCost(int32_t from, int32_t previous, int32_t to, int32_t goal, const KvVector3& startPoint,
                   const KvVector3& goalPoint, float reference);
    // The crossings of the way back along a found route, so hearing either way has them.
    void FillReverseHops(const std::vector<int32_t>& route, const KvVector3& startPoint,
                         const KvVector3& goalPoint);
    void SumHops(const std::vector<int32_t>& route);
    KvRoomRouteNode* NewNode(int32_t room, KvRoomRouteNode* parent, float g);
    void EndSearch();
    // One leg straight through a room, obstructed or not.
    PortalPairInfo RoomLeg(KvSimRoom* room, const KvVector3& from, const KvVector3& to, float distance) const;

    std::unique_ptr<Body> mBody;
    std::unique_ptr<std::array<DoorChange, kRoomGraphDoorRecords>> mDoorChanges;

    KvMemoryPool<KvRoomRouteNode> mNodePool;
    std::vector<KvRoomRouteNode*> mSearchNodes;
    std::vector<KvRoomRouteNode*> mOpen;
    std::vector<KvRoomRouteNode*> mOpenOfRoom;
    std::vector<float> mClosedG;
    std::vector<uint32_t> mAncestorStamp;
    uint32_t mStamp = 0;
    // By structure index: the scene's structures are the scene's, so their roofs are kept here.
    std::vector<uint32_t> mRoofMaterials;
};
