#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"
#include "framework/messages/game_message_processor.h"

class KvSimLevel;
class KvSimRoom;
class OruSimController;

// A debug raster of the floor plan around one watched controller, one cell a pixel, turned with
// the controller's heading. Nothing shows the raster: the display's hooks for it do nothing.
class ObstacleMap {
public:
    static constexpr float kDefaultCellSize = 0.1f;

    ObstacleMap() = default;
    virtual ~ObstacleMap() = default;
    ObstacleMap(const ObstacleMap&) = delete;
    ObstacleMap& operator=(const ObstacleMap&) = delete;

    virtual void Update() { BuildView(); }
    // The watched controller's position, facing, level and room; false without one.
    virtual bool GetViewer(KvVector3& position, KvVector3& direction, KvSimLevel*& level, KvSimRoom*& room);
    virtual void DrawObjects(void* raster, int32_t pitch) { (void)raster, (void)pitch; }

    // A later size keeps the window's extent in world units: the cells grow or shrink.
    void SetSize(int32_t width, int32_t height);
    // The window around the viewer; without one it stays as it was.
    void BuildView();
    // Column and row of the raster for a world point, and back; the way back is false outside
    // the raster.
    void WorldToPixel(float x, float y, float& column, float& row) const;
    bool PixelToWorld(float column, float row, float& x, float& y) const;

    // The watched controller is looked up by its object id each time, so one that is gone is
    // never used; -1 watches none.
    OruSimController* GetFocus() const;
    void SetFocusId(int32_t objectId) { mFocusId = objectId; }
    int32_t GetFocusId() const { return mFocusId; }

    float mViewX = 0.0f;
    float mViewY = 0.0f;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    void* mRaster = nullptr;
    KvSimLevel* mFocusLevel = nullptr;
    KvSimRoom* mFocusRoom = nullptr;
    float mCellSize = kDefaultCellSize;
    float mInvCellSize = 1.0f / kDefaultCellSize;
    // Minimum x, minimum y, maximum x, maximum y in world units.
    float mWindow[4] = {};
    float mInnerWindow[4] = {};
    float mCentre[2] = {};
    float mCos = 1.0f;
    float mSin = 0.0f;
    // Kept for the drawing, which nothing does.
    int32_t mDrawSettings[3] = {1, 2, 1};
    uint8_t mDrawFlag = 0;

private:
    int32_t mFocusId = -1;
};

// The view as the game uses it: the mouse moves it, message 469 switches it between the corner
// view and the full window, and in the full window the buttons send the watched soldier's fire
// team to the point under the view's centre (left) or take its last order back (right).
class OruObstacleMap final : public ObstacleMap, public KvGameMessageProcessor {
public:
    static constexpr int32_t kCornerSize = 150;
    static constexpr float kCornerPlace = 10.0f;
    // The height of the level search above the cursor point.
    static constexpr float kSearchHeight = 1000000.0f;

    OruObstacleMap() = default;
    ~OruObstacleMap() override;

    bool GetViewer(KvVector3& position, KvVector3& direction, KvSimLevel*& level, KvSimRoom*& room) override;
    void DrawObjects(void* raster, int32_t pitch) override { (void)raster, (void)pitch; }

    // 160 and 161 move the corner, 163 and 165 give and cancel orders in the full window, and 24
    // names the watched object.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    void ProcessMessage(KvGameMessage* message) override;

    // The full window, its corner at (0, 0), and the cursor in the middle of the game window.
    void EnterFullView();
    // Back to the corner view at (10, 10).
    void LeaveFullView();
    // False when the watched object is not a soldier with a fire team, or no floor lies under
    // the cursor point.
    bool OrderMove();
    bool CancelOrder();

    bool IsFullView() const { return mFullView != 0; }
    float mScreenCentre[2] = {};
    float mCursorPoint[2] = {};
    uint8_t mFullView = 0;

private:
    // The watched soldier's company, platoon and fire team; false for anything else.
    bool FindFireTeam(int32_t& company, int32_t& platoon, int32_t& team) const;
};
