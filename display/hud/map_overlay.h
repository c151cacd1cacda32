#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "foundation/maths/vector.h"
#include "render/images/color.h"
#include "render/objects/color_mesh.h"

class KvCamera;
class KvGameMessage;
class KvLineList;
class SimMiniMap;

// What the overlay draws of the mini map in one frame: counts already bounded by the map's arrays.
struct OruMapOverlayFrame {
    const KvVector3* mLines = nullptr;
    const int32_t* mLineStyles = nullptr;
    int32_t mLineCount = 0;
    const KvVector3* mMarkers = nullptr;
    const int32_t* mMarkerTypes = nullptr;
    int32_t mMarkerCount = 0;
    float mMarkerHalfSize = 0.0f;
    bool mFullScreen = false;
    std::array<uint8_t, 16> mThreats{};
    bool mThreatIndicatorOn = false;
    // The command screen covers the map.
    bool mCommandMode = false;

    static OruMapOverlayFrame FromMiniMap(const SimMiniMap* map);
    // The running game's mini map, threat setting and command screen.
    static OruMapOverlayFrame Game();
};

// The HUD's map: a translucent square at the bottom centre, or nearly the whole screen, with the
// mini map's lines and unit diamonds and a border of sixteen direction bars that turn red where
// a threat is reported.
class OruHudMapOverlay {
public:
    static constexpr int32_t kSectors = 16;
    static constexpr int32_t kCorners = 4;

    OruHudMapOverlay();
    ~OruHudMapOverlay();
    OruHudMapOverlay(const OruHudMapOverlay&) = delete;
    OruHudMapOverlay& operator=(const OruHudMapOverlay&) = delete;

    // 468 and 509, both acting on the key's press only.
    void RegisterHandlers();
    void UnregisterHandlers();
    void ProcessMessage(KvGameMessage* message);

    void Build();
    void Draw() { Draw(OruMapOverlayFrame::Game()); }
    void Draw(const OruMapOverlayFrame& frame);

    static KvColor GetLineColor(int32_t code);
    // Opaque black outside 0 to 7.
    static KvColor GetMarkerColor(int32_t type);

    float GetTop() const { return mTop; }
    float GetLeft() const { return mLeft; }
    float GetRight() const { return mRight; }
    float GetBottom() const { return mBottom; }
    bool IsFullScreen() const { return mTop - 0.01f < 0.001f; }
    bool IsShown() const { return mShown != 0; }
    // The corner piece that continues sector i's bar, or -1.
    int32_t GetCornerOfSector(int32_t sector) const;
    // How often each mesh was made afresh (the lines and markers: filled anew).
    uint32_t GetFrameBuildCount() const { return mFrameBuilds; }
    uint32_t GetLineBuildCount() const { return mLineBuilds; }
    uint32_t GetMarkerBuildCount() const { return mMarkerBuilds; }

private:
    void SetFullScreenRect();
    void SetNormalRect();
    void BuildDirectionBars();
    void DrawLines(const OruMapOverlayFrame& frame, KvCamera* camera);

    // The mini map's lines followed by the unit diamonds, four lines each.
    std::unique_ptr<KvLineList> mLineMesh;
    // One quad, and the sixteen bars followed by the four corner pieces.
    KvColorMesh mBackground;
    KvColorMesh mBars;
    std::array<int32_t, kSectors> mCornerOfSector{};
    // The colour each bar holds: 0 none yet, 1 red, 2 orange.
    std::array<uint8_t, kSectors> mBarThreat{};
    float mTop = 0.79f;
    float mLeft = 0.4f;
    float mRight = 0.6f;
    float mBottom = 0.99f;
    uint8_t mBuilt = 0;
    uint8_t mShown = 1;
    uint8_t mHandlersRegistered = 0;
    uint32_t mFrameBuilds = 0;
    uint32_t mLineBuilds = 0;
    uint32_t mMarkerBuilds = 0;
};
