/*
 * Draws the HUD's mini map in three layers: a translucent background quad, one line list holding
 * the map's lines and unit diamonds, and the direction bars on top. A frame snapshot, taken from
 * the running game or handed in by the caller, supplies the data that Draw turns into mesh
 * contents. Build lays out the background and bars on first use and after a change of rectangle,
 * while the line list is filled again in frames that have something to show. Key messages change
 * the rectangle or the shown flag, which the next Draw reads. The first Build also registers for
 * those messages.
 */
#include "display/hud/map_overlay.h"

#include <algorithm>
#include <cmath>

#include "display/hud/hud_primitives.h"
#include "display/hud/hud_world.h"
#include "foundation/maths/intersection_2d.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "render/camera/camera.h"
#include "render/materials/material.h"
#include "render/objects/line_list.h"
#include "render/renderer/renderer.h"
#include "simulation/sim_mini_map.h"
#include "state/rules/rules_mgr.h"

namespace {

constexpr uint32_t kMapDrawPass = 3;
// Half a bar's thickness in fractions of the screen, so a bar is 0.004 thick. Straight bars also
// stop this far short of both ends of their sector, which leaves a gap of 0.004 between
// neighbours.
constexpr float kBarHalf = 0.002f;
// A sixteenth of a turn in radians, 22.5 degrees. The 16 has to agree with kSectors, or the bars
// would not close the circle.
constexpr float kSectorAngle = 6.2831855f / 16.0f;
constexpr uint32_t kBarQuads = OruHudMapOverlay::kSectors + OruHudMapOverlay::kCorners;

// Alpha is fixed at 255 because the lines and bars are drawn unblended.
KvColor MapColorBytes(int r, int g, int b) {
    KvColor color;
    color.SetFromBytes(r, g, b, 255);
    return color;
}

// The palette answers in ARGB order and its alpha is dropped: 0xFF112233 becomes red 17, green 34,
// blue 51, opaque.
KvColor MapPaletteColor(uint32_t reference) {
    const uint32_t argb = gIOruUIMgr->GetPaletteColor(reference);
    return MapColorBytes(static_cast<int>(argb >> 16 & 0xFFu), static_cast<int>(argb >> 8 & 0xFFu),
                         static_cast<int>(argb & 0xFFu));
}

// Vertex colours as given, no depth test, so the drawing order alone layers the map. The lines
// are opaque and not blended: reading back what lies under each line pixel costs the device more
// than the change of state between the map's draws.
void MapInitLines(KvLineList& lines, uint32_t vertices) {
    lines.SetVertexCount(vertices);
    lines.SetSegmentCount(vertices / 2);
    // Segment s joins vertices 2s and 2s + 1, so each line owns both its ends and can have its own
    // colours. The vertex count has to be even, or the last vertex would belong to no segment.
    for (uint32_t s = 0; s < vertices / 2; ++s) {
        lines.SetSegment(s, 2 * s, 2 * s + 1);
    }
    KvMaterial* material = lines.GetMaterial();
    if (material && gKvRenderer) {
        material->ClearLayers();
        material->AddLayer(gKvRenderer->GetDepthLayer(0, 3, 1, 0, 0));
        material->AddLayer(gKvRenderer->GetColorLayer(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
    }
}

// A list of the same size is filled again in place, which spares the device a buffer a frame. Its
// material and its place on the screen never change, so they are taken up once, when it is made,
// and each frame writes the packed colours itself.
void MapReuseLines(std::unique_ptr<KvLineList>& lines, uint32_t vertices) {
    if (!lines || lines->mVertexCount != vertices) {
        lines = std::make_unique<KvLineList>();
        MapInitLines(*lines, vertices);
        lines->UpdateTransform();
    }
    // The caller writes new positions and colours after this, also into a reused list, so the
    // geometry is marked as changed each time.
    lines->mGeometryDirty = 1;
}

// The colour and the device colour the list's material gives it, written together.
void MapSetLineColor(KvLineList& lines, uint32_t vertex, const KvColor& color, uint32_t packed) {
    lines.SetColor(vertex, color);
    lines.mVertices[vertex].mPackedColor = packed;
}

} // namespace

// The frame points into the map's own arrays and copies none of them apart from the threat flags,
// so it should be used up while the map exists. With no map it stays at its defaults: no lines, no
// markers, no threats and not full screen.
OruMapOverlayFrame OruMapOverlayFrame::FromMiniMap(const SimMiniMap* map) {
    OruMapOverlayFrame frame;
    if (!map) {
        return frame;
    }
    frame.mLines = map->GetLineVertices();
    frame.mLineStyles = map->GetLineStyles();
    frame.mLineCount = std::clamp(map->GetLineVertexCount(), 0, SimMiniMap::kMaxLineVertices);
    frame.mMarkers = map->GetUnitPoints();
    frame.mMarkerTypes = map->GetUnitStyles();
    frame.mMarkerCount = std::clamp(map->GetUnitCount(), 0, SimMiniMap::kMaxUnits);
    frame.mMarkerHalfSize = map->GetMarkerHalfSize();
    frame.mFullScreen = map->IsFullScreen();
    for (int32_t i = 0; i < OruHudMapOverlay::kSectors; ++i) {
        frame.mThreats[static_cast<size_t>(i)] = map->IsThreatSectorSet(i) ? 1 : 0;
    }
    return frame;
}

// The simulation manager has to exist before this is called. The rules manager may be absent,
// which counts as the threat indicator being off.
OruMapOverlayFrame OruMapOverlayFrame::Game() {
    OruMapOverlayFrame frame = FromMiniMap(gIOruSimulationMgr->GetMiniMap());
    frame.mThreatIndicatorOn = gOruRulesMgr && gOruRulesMgr->GetThreatIndicatorOn() != 0;
    // A root without the command screen counts as the screen being down.
    frame.mCommandMode = OruHudWorld::Game().IsCommandModeVisible();
    return frame;
}

OruHudMapOverlay::OruHudMapOverlay() {
    // Zero is a valid corner index, so -1 has to mark sectors without a corner piece, also before
    // the first Build.
    mCornerOfSector.fill(-1);
}

OruHudMapOverlay::~OruHudMapOverlay() {
    UnregisterHandlers();
}

void OruHudMapOverlay::RegisterHandlers() {
    // Without a message manager the flag stays clear, so a later call can still register.
    if (mHandlersRegistered || !gKvGameMessageMgr) {
        return;
    }
    using Handler = KvGameMessageHandler<OruHudMapOverlay>;
    for (uint16_t id : {kMsgID_MapFullScreen, kMsgID_ToggleMiniMap}) {
        gKvGameMessageMgr->RegisterProcessor(id, new Handler(this, &OruHudMapOverlay::ProcessMessage), 0, 1);
    }
    mHandlersRegistered = 1;
}

void OruHudMapOverlay::UnregisterHandlers() {
    if (!mHandlersRegistered || !gKvGameMessageMgr) {
        return;
    }
    for (uint16_t id : {kMsgID_MapFullScreen, kMsgID_ToggleMiniMap}) {
        // Handlers are removed by the object they were made for, so the overlay keeps no pointers
        // to them.
        gKvGameMessageMgr->UnregisterProcessor(id, this);
    }
    mHandlersRegistered = 0;
}

void OruHudMapOverlay::ProcessMessage(KvGameMessage* message) {
    if (!message || !message->GetParamBool(0)) {
        // The key's release arrives with a false first parameter and ends here; otherwise one
        // keystroke would toggle twice.
        return;
    }
    if (message->GetId() == kMsgID_MapFullScreen) {
        if (IsFullScreen()) {
            SetNormalRect();
        } else {
            SetFullScreenRect();
        }
        // The meshes hold the old rectangle until they are laid out again. Hiding the map leaves
        // its shape alone, so the other message needs no build.
        Build();
    } else if (message->GetId() == kMsgID_ToggleMiniMap) {
        mShown = mShown ? 0 : 1;
    }
}

// The bottom edge stays at 0.99 in both layouts. IsFullScreen tells them apart by mTop alone, so
// the two top values must stay different. The caller has to call Build afterwards.
void OruHudMapOverlay::SetFullScreenRect() {
    mLeft = 0.01f;
    mTop = 0.01f;
    mRight = 0.99f;
}

void OruHudMapOverlay::SetNormalRect() {
    mLeft = 0.4f;
    mTop = 0.79f;
    mRight = 0.6f;
}

void OruHudMapOverlay::Build() {
    ++mFrameBuilds;
    HudInitQuadMesh(&mBackground, 1, nullptr);
    HudSetQuadRect(&mBackground, 0, {mLeft, mTop, mRight, mBottom});
    HudSetQuadColor(&mBackground, 0, KvColor(0.0f, 0.0f, 0.0f, 0.75f));
    mBackground.UpdateTransform();
    BuildDirectionBars();
    // Rebuilds after a change of rectangle skip the registration, since mBuilt is set by then.
    if (!mBuilt) {
        RegisterHandlers();
    }
    mBuilt = 1;
}

void OruHudMapOverlay::BuildDirectionBars() {
    HudInitQuadMesh(&mBars, kBarQuads, nullptr);
    // Every bar colour is opaque, so blending would only give each pixel its own colour back after
    // reading what lies under it; unblended, the bars draw in the lines' state, and the map's three
    // draws change state once.
    if (KvMaterial* material = mBars.GetMaterial(); material && gKvRenderer) {
        material->AddLayer(gKvRenderer->GetBlendLayer(1, 2, 3));
        mBars.RefreshMaterialState();
    }
    // The mesh has just been made afresh and has lost its colours. A remembered threat of 0
    // matches neither red nor orange, so the next Draw colours all the bars again.
    mCornerOfSector.fill(-1);
    mBarThreat.fill(0);
    const KvVector2 centre((mLeft + mRight) * 0.5f, (mTop + mBottom) * 0.5f);
    const KvVector2 min(mLeft, mTop);
    const KvVector2 max(mRight, mBottom);
    // Casts a ray from the centre and returns where it meets the map's edge. The ray is 1 long,
    // more than the 0.69 from the centre to a corner of the full screen map, so its end starts
    // outside the rectangle in both layouts.
    const auto borderPoint = [&](float angle) {
        KvVector2 from = centre;
        KvVector2 to(centre.x + std::cos(angle), centre.y + std::sin(angle));
        SegmentIntersectsRect2D(from, to, min, max);
        return to;
    };
    // Starts half a sector before straight up, so that sector 0 is centred on the top edge. Y
    // grows downwards, so rising angles run clockwise: sector 4 points right, 8 down and 12 left.
    float a = -1.5707964f - kSectorAngle * 0.5f;
    int32_t k = 0;
    for (int32_t i = 0; i < kSectors; ++i, a += kSectorAngle) {
        const KvVector2 q1 = borderPoint(a);
        const KvVector2 q2 = borderPoint(a + kSectorAngle);
        const auto bar = static_cast<uint32_t>(4 * i);
        // Both ends on the same vertical edge make an upright bar, and both on the same horizontal
        // edge a flat one. The tolerance absorbs the rounding of the intersections.
        if (std::fabs(q1.x - q2.x) <= 1e-6f) {
            const float y1 = std::min(q1.y, q2.y);
            const float y2 = std::max(q1.y, q2.y);
            HudSetQuadRect(&mBars, bar, {q1.x - kBarHalf, y1 + kBarHalf, q1.x + kBarHalf, y2 - kBarHalf});
        } else if (std::fabs(q1.y - q2.y) <= 1e-6f) {
            const KvVector2& low = q1.x < q2.x ? q1 : q2;
            const float x2 = std::max(q1.x, q2.x);
            HudSetQuadRect(&mBars, bar,
                           {low.x + kBarHalf, low.y - kBarHalf, x2 - kBarHalf, low.y + kBarHalf});
        } else if (k < kCorners) {
            // The ends lie on two edges, so the sector holds a corner of the map and needs two
            // quads. Going clockwise, k is 0 at top right, 1 at bottom right, 2 at bottom left and
            // 3 at top left, for sectors 2, 6, 10 and 14. In the normal layout sector 2 runs from
            // about (0.567, 0.79) to (0.6, 0.823): its upright piece covers y 0.788 to 0.819 at x
            // 0.6, and its flat bar x 0.569 to 0.598 at y 0.79.
            const float ya = std::min(q1.y, q2.y);
            const float yb = std::max(q1.y, q2.y);
            const float xv = k < 2 ? std::max(q1.x, q2.x) : std::min(q1.x, q2.x);
            // At the top corners the upright piece hangs down from the corner, at the bottom ones
            // it rises from it. Its corner end reaches out by half a thickness to fill the joint
            // with the flat bar.
            const bool down = k == 0 || k == 3;
            const float top = down ? ya - kBarHalf : ya + 2.0f * kBarHalf;
            const float bottom = down ? yb - 2.0f * kBarHalf : yb + kBarHalf;
            HudSetQuadRect(&mBars, static_cast<uint32_t>(4 * (kSectors + k)),
                           {xv - kBarHalf, top, xv + kBarHalf, bottom});
            // On the right the leftmost end lies on the top or bottom edge and gives the flat
            // bar's height. On the left that end lies on the side edge, so k 2 takes the larger y
            // and k 3 the smaller.
            const KvVector2& low = q1.x < q2.x ? q1 : q2;
            float y = low.y;
            if (k == 3) {
                y = ya;
            } else if (k == 2) {
                y = yb;
            }
            HudSetQuadRect(&mBars, bar,
                           {std::min(q1.x, q2.x) + kBarHalf, y - kBarHalf, std::max(q1.x, q2.x) - kBarHalf,
                            y + kBarHalf});
            mCornerOfSector[static_cast<size_t>(i)] = k;
            ++k;
        }
    }
    mBars.UpdateTransform();
}

int32_t OruHudMapOverlay::GetCornerOfSector(int32_t sector) const {
    return sector >= 0 && sector < kSectors ? mCornerOfSector[static_cast<size_t>(sector)] : -1;
}

void OruHudMapOverlay::Draw(const OruMapOverlayFrame& frame) {
    // Comes before the test for a hidden map, so the keys are registered even if the first frame
    // shows nothing.
    if (!mBuilt) {
        Build();
    }
    if (!mShown || frame.mCommandMode) {
        return;
    }
    // The flag only enlarges the map. When it clears, the map stays large until the key is
    // pressed, and while it is set the key's return to normal size lasts until the next visible
    // Draw.
    if (frame.mFullScreen && !IsFullScreen()) {
        SetFullScreenRect();
        Build();
    }
    KvCamera* camera = gIOruDisplayMgr->GetOverlayCamera();
    // The camera once for the map's three draws: each draw's material brings its whole state, and
    // nothing between them moves the camera.
    if (camera) {
        camera->ApplyToRenderer();
        mBackground.Draw(camera, kMapDrawPass);
    }
    // Without a camera the list is still filled and the build counts still rise; just the drawing
    // is left out.
    DrawLines(frame, camera);
    const KvColor orange = MapColorBytes(242, 174, 93);
    const KvColor red(1.0f, 0.0f, 0.0f, 1.0f);
    for (int32_t i = 0; i < kSectors; ++i) {
        const uint8_t threat =
            frame.mThreatIndicatorOn && frame.mThreats[static_cast<size_t>(i)] != 0 ? 1 : 2;
        // The bars keep their colours from frame to frame; only a change is handed to the mesh.
        if (mBarThreat[static_cast<size_t>(i)] == threat) {
            continue;
        }
        mBarThreat[static_cast<size_t>(i)] = threat;
        const KvColor& color = threat == 1 ? red : orange;
        HudSetQuadColor(&mBars, static_cast<uint32_t>(4 * i), color);
        // A corner sector's second quad takes the same colour, so its two pieces read as one bar.
        if (const int32_t corner = mCornerOfSector[static_cast<size_t>(i)]; corner >= 0) {
            HudSetQuadColor(&mBars, static_cast<uint32_t>(4 * (kSectors + corner)), color);
        }
    }
    if (camera) {
        mBars.Draw(camera, kMapDrawPass);
    }
}

void OruHudMapOverlay::DrawLines(const OruMapOverlayFrame& frame, KvCamera* camera) {
    // An odd last vertex has no partner and is dropped: a count of 7 gives 6.
    const int32_t n = frame.mLines && frame.mLineStyles ? frame.mLineCount & ~1 : 0;
    int32_t m = 0;
    for (int32_t j = 0; frame.mMarkers && frame.mMarkerTypes && j < frame.mMarkerCount; ++j) {
        // Counts the markers that will be drawn. The filling loop below must skip exactly the same
        // types, because the list is sized from this count.
        m += frame.mMarkerTypes[j] >= 0 && frame.mMarkerTypes[j] <= 7 ? 1 : 0;
    }
    if (n <= 0 && m == 0) {
        return;
    }
    mLineBuilds += n > 0 ? 1 : 0;
    mMarkerBuilds += m > 0 ? 1 : 0;
    // The plan's lines and the units' diamonds go to the device as one list and one draw.
    MapReuseLines(mLineMesh, static_cast<uint32_t>(n + 8 * m));
    KvLineList& lines = *mLineMesh;
    // The palette is asked and its colours packed once a frame, not once a vertex.
    std::array<KvColor, 14> colors;
    std::array<uint32_t, 14> packed;
    for (int32_t code = 0; code < 14; ++code) {
        colors[static_cast<size_t>(code)] = GetLineColor(code);
        packed[static_cast<size_t>(code)] = lines.PackColor(colors[static_cast<size_t>(code)]);
    }
    for (int32_t j = 0; j < n; ++j) {
        const auto v = static_cast<uint32_t>(j);
        const int32_t code = frame.mLineStyles[j];
        // Codes outside the table share entry 13, which is opaque black.
        const size_t style = code >= 0 && code < 14 ? static_cast<size_t>(code) : 13;
        lines.mVertices[v].mPosition = frame.mLines[j];
        MapSetLineColor(lines, v, colors[style], packed[style]);
    }
    const float s = frame.mMarkerHalfSize;
    auto v = static_cast<uint32_t>(n);
    // m is 0 when either marker array is null, so testing it first keeps the loop from reading
    // them.
    for (int32_t j = 0; m > 0 && j < frame.mMarkerCount; ++j) {
        const int32_t type = frame.mMarkerTypes[j];
        if (type < 0 || type > 7) {
            continue;
        }
        const KvVector3& p = frame.mMarkers[j];
        // Top to right, right to bottom, bottom to left and left to top, each corner given twice
        // because segments share no vertices. A marker at (0.5, 0.85) with half size 0.02 has its
        // top at (0.5, 0.83) and its right at (0.52, 0.85).
        const float corners[8][2] = {{p.x, p.y - s}, {p.x + s, p.y}, {p.x + s, p.y}, {p.x, p.y + s},
                                     {p.x, p.y + s}, {p.x - s, p.y}, {p.x - s, p.y}, {p.x, p.y - s}};
        const KvColor color = GetMarkerColor(type);
        const uint32_t devicePacked = lines.PackColor(color);
        for (const auto& corner : corners) {
            lines.mVertices[v].mPosition = KvVector3(corner[0], corner[1], p.z);
            MapSetLineColor(lines, v, color, devicePacked);
            ++v;
        }
    }
    if (camera) {
        lines.Draw(camera, kMapDrawPass);
    }
}

KvColor OruHudMapOverlay::GetLineColor(int32_t code) {
    static const KvColor kFixed[7] = {MapColorBytes(198, 129, 51),  MapColorBytes(66, 53, 192),
                                      MapColorBytes(56, 188, 185),  MapColorBytes(217, 215, 9),
                                      MapColorBytes(254, 254, 254), MapColorBytes(255, 255, 0),
                                      MapColorBytes(0, 255, 0)};
    static constexpr uint32_t kPaletteOf[5] = {17, 18, 19, 20, 3};
    if (code >= 0 && code <= 6) {
        return kFixed[code];
    }
    // Palette colours are looked up on each call, so a changed palette shows in the next frame
    // that draws lines. Code 8 reads reference 17 and code 12 reference 3, while code 7 falls
    // through to black.
    if (code >= 8 && code <= 12) {
        return MapPaletteColor(kPaletteOf[code - 8]);
    }
    return KvColor(0.0f, 0.0f, 0.0f, 1.0f);
}

KvColor OruHudMapOverlay::GetMarkerColor(int32_t type) {
    // Types 0 and 3 look alike, and so do 4 and 7.
    static const KvColor kTypes[8] = {MapColorBytes(254, 254, 254), MapColorBytes(74, 204, 72),
                                      MapColorBytes(255, 0, 0),     MapColorBytes(254, 254, 254),
                                      MapColorBytes(129, 129, 129), MapColorBytes(4, 112, 24),
                                      MapColorBytes(144, 9, 6),     MapColorBytes(129, 129, 129)};
    return type >= 0 && type <= 7 ? kTypes[type] : KvColor(0.0f, 0.0f, 0.0f, 1.0f);
}
