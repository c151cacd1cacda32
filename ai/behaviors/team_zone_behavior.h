#pragma once

#include <cstdint>
#include <vector>

#include "ai/core/ai_behavior.h"
#include "foundation/maths/vector.h"

struct AIZoneCircle {
    KvVector3 mCentre;
    float mRadius = 0.0f;
};
struct AIZoneBox {
    KvVector3 mMin;
    KvVector3 mMax;
};

// A defensive post of the mission inside a zone, and who holds it.
struct AIZoneStation {
    KvVector3 mPosition;
    // Horizontal, unit length.
    KvVector3 mFacing{1.0f, 0.0f, 0.0f};
    float mArc = 0.0f;
    uint8_t mInterior = 0;
    // Object id of the holder's human, -1 while free.
    int32_t mOccupant = -1;
    int32_t mId = 0;
};

// The stations of one zone behaviour. A soldier holds his by this list's serial and the station's
// id, never by pointer: the list grows, is rebuilt after a load and dies with its behaviour, and
// each of those leaves the holders with a serial no live list answers to.
class AIZoneStationList {
public:
    AIZoneStationList();

    size_t size() const { return mList.size(); }
    bool empty() const { return mList.empty(); }
    AIZoneStation& operator[](size_t i) { return mList[i]; }
    const AIZoneStation& operator[](size_t i) const { return mList[i]; }
    void push_back(const AIZoneStation& station) { mList.push_back(station); }
    // Empties the list and frees every holder.
    void Rebuild();

    // The station of this list the soldier holds, or null.
    AIZoneStation* HeldBy(const AISoldier* soldier);
    // Frees what the soldier holds here and clears his hold, whichever list it was of.
    void Release(AISoldier* soldier);
    void Claim(AISoldier* soldier, AIZoneStation& station);

    uint32_t mSerial = 0;
    std::vector<AIZoneStation> mList;
};

// The zone a fire team patrols or defends: spheres and boxes the plan builder adds, and the
// mission's stations that lie in it.
template <uint16_t ClassId, int32_t Type> class AITeamZoneBehavior : public AIBehaviorOf<ClassId, Type, 0> {
public:
    // Parts a stream may hold, well beyond any zone a plan draws.
    static constexpr uint32_t kMaxParts = 4096;
    // The defence keeps to the height of its zone; the patrol goes up and down a box freely.
    static constexpr bool kHeightTest = Type == 53;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void AddCircle(const KvVector3& centre, float radius) { mCircles.push_back({centre, radius}); }
    // Its x and y span the two points; its heights are theirs as given.
    void AddBox(const KvVector3& a, const KvVector3& b);
    // Strictly inside a part: a point on an edge or at the radius is outside.
    bool Contains(const KvVector3& point) const;
    // Appends the current mission's stations inside the zone; the number added.
    int32_t BuildStations();

    std::vector<AIZoneCircle> mCircles;
    std::vector<AIZoneBox> mBoxes;
    AIZoneStationList mStations;
    float mNextTime = -1.0f;
};

// The x axis turned about the vertical.
KvVector3 AIZoneTurnedXAxis(float angle);

// The station list of a patrol or zone defence, null for any other behaviour.
AIZoneStationList* AIZoneStationsOf(AIBehavior* behavior);
