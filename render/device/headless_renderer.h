#pragma once

#include "render/renderer/renderer.h"

// The renderer of a dedicated server: models and characters load through it, and nothing is
// uploaded or drawn. It opens no OpenGL context.
class KvHeadlessRenderer : public KvRenderer {
public:
    bool Create(PlatWindow* /*window*/, uint32_t /*deviceFlags*/) override { return true; }
    void Destroy() override {}
    uint32_t GetWidth() const override { return 0; }
    uint32_t GetHeight() const override { return 0; }
    bool Clear(uint32_t /*ignored*/) override { return true; }
};
