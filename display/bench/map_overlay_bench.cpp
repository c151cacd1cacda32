// The HUD map's frame with a full mini map (64 unit diamonds and 2,000 line ends, remade every
// frame as the mini map hands them over) off-screen, against a bare line list of the same 2,000
// ends sent and drawn through the same camera. Each frame ends by reading a pixel back, so the rasterising
// is counted in the frame that asked for it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/hud/map_overlay.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "render/camera/camera.h"
#include "render/materials/material.h"
#include "render/objects/line_list.h"
#include "render/renderer/renderer.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

constexpr int32_t kLineEnds = 2000;
constexpr int32_t kMarkers = 64;

// Short segments spread over the normal map rectangle, and the markers on a grid inside it.
class MapBenchScene {
public:
    bool Open(std::string* error) {
        if (!mFrame.Open(640, 480, error)) {
            return false;
        }
        for (int32_t i = 0; i < kLineEnds / 2; ++i) {
            const float x = 0.41f + 0.18f * static_cast<float>(i % 40) / 40.0f;
            const float y = 0.80f + 0.18f * static_cast<float>(i / 40) / 25.0f;
            mLines.emplace_back(x, y, 0.0f);
            mLines.emplace_back(x + 0.004f, y + 0.006f, 0.0f);
            mStyles.push_back(i % 13);
            mStyles.push_back(i % 13);
        }
        for (int32_t j = 0; j < kMarkers; ++j) {
            mMarkers.emplace_back(0.42f + 0.02f * static_cast<float>(j % 8),
                                  0.81f + 0.02f * static_cast<float>(j / 8), 0.0f);
            mTypes.push_back(j % 8);
        }
        mMap.mLines = mLines.data();
        mMap.mLineStyles = mStyles.data();
        mMap.mLineCount = kLineEnds;
        mMap.mMarkers = mMarkers.data();
        mMap.mMarkerTypes = mTypes.data();
        mMap.mMarkerCount = kMarkers;
        mMap.mMarkerHalfSize = 0.005f;
        mMap.mThreats[3] = 1;
        mMap.mThreatIndicatorOn = true;
        return true;
    }
    void MapFrame() {
        mOverlay.Draw(mMap);
        EndFrame();
    }
    void MakeBareLines() {
        mBare.SetVertexCount(kLineEnds);
        mBare.SetSegmentCount(kLineEnds / 2);
        for (int32_t i = 0; i < kLineEnds; ++i) {
            const auto v = static_cast<uint32_t>(i);
            mBare.mVertices[v].mPosition = mLines[v];
            mBare.SetColor(v, OruHudMapOverlay::GetLineColor(mStyles[v]));
            if (i % 2 == 0) {
                mBare.SetSegment(v / 2, v, v + 1);
            }
        }
        mBare.GetMaterial()->ClearLayers();
        mBare.GetMaterial()->AddLayer(gKvRenderer->GetColorLayer(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
        mBare.RefreshMaterialState();
        mBare.UpdateTransform();
    }
    void BareFrame() {
        KvCamera* camera = gIOruDisplayMgr->GetOverlayCamera();
        camera->ApplyToRenderer();
        // The mini map hands new line ends every frame, so they go to the device every frame.
        mBare.mGeometryDirty = 1;
        mBare.Draw(camera, 3);
        EndFrame();
    }
    void BeginFrame() {
        mFrame.BeginFrame();
        EndFrame();
    }
    void Dump(const std::string& tag) const { mFrame.Dump(tag); }

private:
    void EndFrame() { benchmark::DoNotOptimize(mFrame.Pixel(320, 430)); }

    TsUIFrame mFrame;
    TsRecordingMessageMgr mMessages;
    std::vector<KvVector3> mLines;
    std::vector<int32_t> mStyles;
    std::vector<KvVector3> mMarkers;
    std::vector<int32_t> mTypes;
    OruMapOverlayFrame mMap;
    OruHudMapOverlay mOverlay;
    KvLineList mBare;
};

void BM_MapOverlayFrame(benchmark::State& state) {
    MapBenchScene scene;
    std::string error;
    if (!scene.Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    scene.BeginFrame();
    for (auto _ : state) {
        scene.MapFrame();
    }
    scene.BeginFrame();
    scene.MapFrame();
    scene.Dump("map_overlay_bench");
}
BENCHMARK(BM_MapOverlayFrame)->Unit(benchmark::kMicrosecond);

// The yardstick: the same line ends as one line list, sent to the device and drawn each frame,
// without the map.
void BM_MapBareLineList(benchmark::State& state) {
    MapBenchScene scene;
    std::string error;
    if (!scene.Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    scene.MakeBareLines();
    scene.BeginFrame();
    for (auto _ : state) {
        scene.BareFrame();
    }
    scene.BeginFrame();
    scene.BareFrame();
    scene.Dump("map_bare_bench");
}
BENCHMARK(BM_MapBareLineList)->Unit(benchmark::kMicrosecond);

} // namespace
