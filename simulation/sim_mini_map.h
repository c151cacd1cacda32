#pragma once

#include <cstdint>
#include <vector>

#include "foundation/containers/list.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/wide_string.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvGameMessage;
class KvSimLevel;
class OruSimController;
struct SetupFileDefaultPlanPoint;
class SetupFileZoneEntry;

// The map panel of the soldier the player watches, worked out once a frame for the heads-up
// display: the floor plan of his floor, the objective area or the scripted markers, the plan's
// route to its next waypoint, the soldier markers, sixteen threat sectors and the shot lines.
// Everything it hands out is in the normalised screen units of the display's map rectangle.
class SimMiniMap {
public:
    static constexpr float kDefaultZoom = 0.2f;
    static constexpr int32_t kMaxLineVertices = 5000;
    static constexpr int32_t kMaxUnits = 64;
    static constexpr int32_t kMaxShotPoints = 64;
    static constexpr int32_t kSectorCount = 16;
    static constexpr float kMinMarkerHalfSize = 3.0f / 640.0f;

    // Line styles; a scripted marker's area is kStyleMarker + its value (kStyleArea for 0).
    static constexpr int32_t kStyleRoomEdge = 0;
    static constexpr int32_t kStyleTransition0 = 1;
    static constexpr int32_t kStyleTransition1 = 2;
    static constexpr int32_t kStyleArea = 3;
    static constexpr int32_t kStylePlan = 4;
    static constexpr int32_t kStyleStairs = 5;
    static constexpr int32_t kStyleShot = 6;
    static constexpr int32_t kStyleMarker = 7;
    // Unit styles; a destroyed soldier adds kUnitDestroyed.
    static constexpr int32_t kUnitWatched = 0;
    static constexpr int32_t kUnitFriend = 1;
    static constexpr int32_t kUnitEnemy = 2;
    static constexpr int32_t kUnitFlaggedEnemy = 3;
    static constexpr int32_t kUnitDestroyed = 4;

    struct Marker {
        int32_t mKey = 0;
        int32_t mValue = 0;
    };

    // Registers its handlers, except on a dedicated server.
    SimMiniMap();
    ~SimMiniMap();
    SimMiniMap(const SimMiniMap&) = delete;
    SimMiniMap& operator=(const SimMiniMap&) = delete;

    // Both do nothing on a dedicated server.
    void RegisterHandlers();
    void UnregisterHandlers();

    void Update();
    void AddLine(float x1, float y1, float x2, float y2, int32_t style, bool force);
    void AddUnit(OruSimController* controller);
    void AddShotLine(const KvVector3& from, const KvVector3& to);

    // 470 and 471: on release the zoom steps in by 2/3 down to about 0.06, out by 1.5 up to about 1.
    void HandleZoomIn(KvGameMessage* message);
    void HandleZoomOut(KvGameMessage* message);
    // 122: a new environment starts the plan, the zoom and the markers afresh.
    void HandleReset(KvGameMessage* message);
    // 24: the plan's cursor goes to the waypoint the newly watched soldier heads for.
    void HandleObserved(KvGameMessage* message);
    // 513 and 514, the mission script's markers: only from the server.
    void HandleAddMarker(KvGameMessage* message);
    void HandleRemoveMarker(KvGameMessage* message);

    // The plan cursor's index (the plan's count at its end, 0 without a plan), then the zoom.
    // A zoom that is not a positive number reads as the default, with a log line.
    struct Saved {
        uint32_t mPlanIndex = 0;
        float mZoom = kDefaultZoom;
    };
    void Write(KvBinaryWriter& out) const;
    static void WriteDefault(KvBinaryWriter& out);
    static Saved ReadSaved(KvBinaryReader& in);
    void ApplySaved(const Saved& saved);
    void Read(KvBinaryReader& in);

    int32_t GetUpdateCount() const { return mUpdateCount; }
    float GetZoom() const { return mZoom; }
    void SetZoom(float zoom) { mZoom = zoom; }
    OruSimController* GetWatched() const { return mWatched; }
    const KvSimLevel* GetFloorLevel() const { return mFloorLevel; }
    float GetRotation() const { return mRotation; }
    const KvVector3* GetLineVertices() const { return mLineVertices.data(); }
    const int32_t* GetLineStyles() const { return mLineStyles.data(); }
    int32_t GetLineVertexCount() const { return mLineVertexCount; }
    const KvVector3* GetUnitPoints() const { return mUnitPoints.data(); }
    const int32_t* GetUnitStyles() const { return mUnitStyles.data(); }
    int32_t GetUnitCount() const { return mUnitCount; }
    const KvVector3* GetShotPoints() const { return mShotPoints.data(); }
    int32_t GetShotPointCount() const { return mShotPointCount; }
    bool IsShowingShots() const { return mShowShots != 0; }
    float GetWatchedRadius() const { return mWatchedRadius; }
    // Half the width of a unit's diamond on the map, in screen fractions: the watched soldier's
    // radius, but never under three pixels of a 640-wide screen, so a marker stays visible.
    float GetMarkerHalfSize() const {
        return mWatchedRadius > kMinMarkerHalfSize ? mWatchedRadius : kMinMarkerHalfSize;
    }
    // The map takes the whole screen; copied from the global switch at each update.
    bool IsFullScreen() const { return mFullScreen != 0; }
    const KvWString& GetLabel() const { return mLabel; }
    bool IsThreatSectorSet(int32_t sector) const {
        return sector >= 0 && sector < kSectorCount && mThreatSectors[static_cast<size_t>(sector)] != 0;
    }
    int32_t GetDroppedSegments() const { return mDroppedSegments; }
    int32_t GetMaxDroppedSegments() const { return mMaxDroppedSegments; }
    // The index of the next waypoint to reach; the plan's count (or more) while at its end.
    int32_t GetPlanCursor() const { return mPlanCursor; }
    bool IsPlanCursorAtEnd() const;
    KvList<Marker>& GetMarkers() { return mMarkers; }

    // The world point on the map: the offset from the centre turned by the map's rotation and
    // scaled, about the map rectangle's centre.
    KvVector2 Project(float x, float y) const;

private:
    // The mission plan's waypoints, or null without a current mission or plan.
    static const std::vector<SetupFileDefaultPlanPoint>* Plan();
    static bool IsPending(const SetupFileDefaultPlanPoint& waypoint);
    bool OnFloor(const KvSimLevel* level) const;
    void ReadMapRect();
    void AdvancePlan(const KvVector3& view);
    void DrawFloorPlan();
    void DrawAreas();
    void DrawArea(const SetupFileZoneEntry& zone, int32_t style);
    void DrawPlan();
    void DrawUnits();
    void DrawShots();
    void DrawThreatSectors();
    bool CarriesSensor(OruSimController* soldier) const;

    int32_t mUpdateCount = 0;
    uint8_t mHandlersRegistered = 0;
    OruSimController* mWatched = nullptr;
    KvSimLevel* mFloorLevel = nullptr;
    float mViewExtents[4] = {};
    float mCentre[2] = {};
    float mRotCos = 0.0f;
    float mRotSin = 0.0f;
    float mRotation = 0.0f;
    float mZoom = kDefaultZoom;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    // The map rectangle in normalised screen units, and the screen in pixels.
    KvVector2 mRectMin;
    KvVector2 mRectMax;
    float mScreenWidth = 640.0f;
    float mScreenHeight = 480.0f;
    std::vector<KvVector3> mLineVertices;
    std::vector<int32_t> mLineStyles;
    int32_t mLineVertexCount = 0;
    std::vector<KvVector3> mUnitPoints;
    std::vector<int32_t> mUnitStyles;
    int32_t mUnitCount = 0;
    std::vector<KvVector3> mShotPoints;
    int32_t mShotPointCount = 0;
    uint8_t mShowShots = 0;
    uint8_t mFullScreen = 0;
    float mWatchedRadius = 0.0f;
    KvWString mLabel;
    std::vector<uint8_t> mThreatSectors;
    int32_t mDroppedSegments = 0;
    int32_t mMaxDroppedSegments = 0;
    int32_t mPlanCursor = INT32_MAX;
    KvList<Marker> mMarkers;
};

// The console's "i8086mode" switch: every round a tracer, and the mini map shows the shot lines.
inline bool gShotDebugActive = false;
// Set while the map should take the whole screen; the mini map reads it at each update.
inline bool gMiniMapFullScreen = false;
// The console's "DumpPlan" switch; the mini map clears it when it next draws the plan.
inline bool gDumpPlanActive = false;
