#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ui/framework/container.h"

class KvColorMesh;
class KvGameMessage;

// The screen shown while a client joins a host (UI type 61, "CONNECTING"): a frame of pieces cut
// from "load-screen.kvb" over the whole display, with "DIALOG_CONNECT" up while the attempt runs.
// It starts the attempt when the host given with "-client" has been selected (102), by asking for
// the joining state, in which the network manager makes the client connection; the outcome comes
// back to the root, which closes every screen. It gives up once an attempt has been shown for
// 300 seconds ("DIALOG_INFO"), and "CANCEL" or "OK" lead back to "MULTI_SETUP".
class UIConnectScreen : public KvContainer {
public:
    static constexpr uint16_t kUIType = 61;
    static constexpr uint32_t kConnectingState = 0x03031000u;
    static constexpr float kConnectTimeOutSeconds = 300.0f;
    static constexpr const char* kFrameTexture = "load-screen.kvb";
    static constexpr float kFrameTextureWidth = 1024.0f;
    static constexpr float kFrameTextureHeight = 512.0f;
    // The mesh has room for more pieces than the frame draws; the rest stay at the origin.
    static constexpr uint32_t kFrameQuads = 24;
    static constexpr uint32_t kFramePieces = 17;
    // Table 0, entry 43: the frame's tint, when the palette has it.
    static constexpr uint32_t kFrameColorRef = 43;
    static constexpr uint32_t kConnectingText = (38u << 20) | 516u;
    static constexpr uint32_t kTimedOutText = (38u << 20) | 517u;

    // The texture's rectangles in texels, by name.
    enum FrameRect : uint8_t {
        kTitleLeft,
        kTitleEnd,
        kTitleFill,
        kUpperBlock,
        kLowerBlock,
        kSide,
        kTopOrnament,
        kTopEdge,
        kBottomOrnament,
        kBottomEdge,
        kFrameRects
    };
    static const std::array<KvUIRect, kFrameRects> kFrameTexels;

    // One piece: where it lies in pixels, which rectangle it shows, and whether mirrored.
    struct FramePiece {
        KvUIRect mScreen;
        FrameRect mRect;
        bool mMirrored;
    };
    // The pieces of a screen at (x, y) of size w x h on a renderer D pixels wide.
    static std::array<FramePiece, kFramePieces> LayFrame(float x, float y, float w, float h, float d);

    UIConnectScreen();
    ~UIConnectScreen() override;

    void CreateGraphics() override;
    void ReleaseGraphics() override;
    void RestoreGraphics() override;
    // Nothing while a mission is played.
    void Update() override;
    // The own quad, the frame, then the time-out check.
    void Draw() override;
    // Shown, it takes the display's size; while connecting it opens "DIALOG_CONNECT" (unless that
    // is up already) and the wait starts again. Hidden, it lets its graphics go.
    void SetVisible(bool show) override;
    // 102 starts connecting after "-client"; 180 from "CANCEL" or "OK".
    void ProcessMessage(KvGameMessage* message) override;
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    void StartConnecting();
    // Back to single play and a fresh host search; only while connecting.
    void StopConnecting();
    bool IsConnecting() const { return mConnecting != 0; }
    // The real time at which the wait last started or connecting last stopped.
    float GetConnectStartTime() const { return mConnectStartTime; }
    KvColorMesh* GetFrameMesh() const { return mFrameMesh.get(); }

    // The frame is shared with the loading screen, which draws the same one over its own rectangle.
    static void BuildFrame(KvColorMesh& mesh);
    static void UpdateFrame(KvColorMesh& mesh, const KvComponent& screen);

private:
    static void SetFrameQuad(KvColorMesh& mesh, const KvUIRect& screen, const KvUIRect& texels,
                             uint32_t firstVertex, const KvColor& color);
    void CheckTimeOut();

    std::unique_ptr<KvColorMesh> mFrameMesh;
    uint8_t mConnecting = 0;
    float mConnectStartTime = 0.0f;
    uint8_t mRegistered = 0;
};
