#pragma once

#include <cstdint>

struct KvCrossFadeQuad;
class KvStreamingQueue;

// The cross-fade of two full pictures as one quad: a program of its own that reads both
// pictures and hands the blend the part of what lies below that two blended quads would leave,
// so each pixel is filled once instead of twice and without the general combiner's cost. Made
// on the GL context that is current at the first draw; the owner destroys it on that context.
class KvGLCrossFade {
public:
    KvGLCrossFade() = default;
    ~KvGLCrossFade();
    KvGLCrossFade(const KvGLCrossFade&) = delete;
    KvGLCrossFade& operator=(const KvGLCrossFade&) = delete;

    // Draws into the bound framebuffer of `width` x `height` pixels and puts back every GL state
    // it changed; false, drawing nothing, when a picture is not a resident flat texture or the
    // program could not be made.
    bool Draw(const KvCrossFadeQuad& quad, uint32_t width, uint32_t height, KvStreamingQueue* streaming);

private:
    bool Make();

    uint32_t mProgram = 0;
    uint32_t mVertexArray = 0;
    uint32_t mVertexBuffer = 0;
    uint32_t mSamplers[2] = {};
    int32_t mAlphaLocation = -1;
    bool mFailed = false;
};
