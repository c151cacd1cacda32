#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/framework/container.h"

class KvColorMesh;

// A clickable container in an eight-piece skinned frame (UI type 25) that also draws a framed
// panel of 168 x 112 pixels at an offset of its own, for the screen that owns it to fill: the
// child "STATS" with its parts "CONNECTOR", "WTEXT", "STEXT", "ETEXT" and "LTEXT" is drawn last,
// over everything else in it. A click on it reports the chart itself activated to its parent.
// The corner's size is shared by every chart: the one read last sets it.
class UIStatsChart : public KvContainer {
public:
    static constexpr uint32_t kPieces = 9;
    static constexpr uint32_t kSkinRects = 4;
    static constexpr int32_t kPanelWidth = 168;
    static constexpr int32_t kPanelHeight = 112;

    UIStatsChart();
    ~UIStatsChart() override;
    UIStatsChart(const UIStatsChart&) = delete;
    UIStatsChart& operator=(const UIStatsChart&) = delete;

    void Read(KvBinaryReader& in) override;
    void CreateGraphics() override;
    void ReleaseGraphics() override;
    void RestoreGraphics() override;
    void Update() override;
    void Draw() override;
    void UpdateGraphics() override;
    void ProcessMessage(KvGameMessage* message) override;

    void SetPanelOffset(int32_t x, int32_t y) {
        mPanelOffsetX = x;
        mPanelOffsetY = y;
    }
    KvColorMesh* GetPanelMesh() const { return mPanelMesh.get(); }
    KvComponent* GetStats() const { return mStats; }
    KvComponent* GetConnector() const { return mConnector; }
    KvComponent* GetWText() const { return mWText; }
    KvComponent* GetSText() const { return mSText; }
    KvComponent* GetEText() const { return mEText; }
    KvComponent* GetLText() const { return mLText; }

private:
    void MakePanel();
    void WritePanel();

    int32_t mPanelOffsetX = 0;
    int32_t mPanelOffsetY = 0;
    std::unique_ptr<KvColorMesh> mPanelMesh;
    KvComponent* mStats = nullptr;
    KvComponent* mConnector = nullptr;
    KvComponent* mWText = nullptr;
    KvComponent* mSText = nullptr;
    KvComponent* mEText = nullptr;
    KvComponent* mLText = nullptr;
    std::vector<KvUIRect> mSkin;

    static float sCornerWidth;
    static float sCornerHeight;
};
