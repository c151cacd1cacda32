/*
 * Draws one quad that mixes two textures in a single pass and leaves the result two alpha-blended
 * quads would. The first Draw has Make build the program, vertex array, buffer and samplers, and
 * they are kept for later draws. Each Draw fetches both textures, saves the GL state it is about
 * to change, draws, and puts that state back, because the draw queue relies on what it last set. A
 * context has to be current for Draw, and for the destructor once something was made.
 */
#include "render/device/gl_cross_fade.h"

#include <epoxy/gl.h>

#include "render/device/gl_program.h"
#include "render/renderer/renderer.h"
#include "render/renderer/streaming_queue.h"
#include "render/surfaces/surface.h"

namespace {

// Units of their own, so the draw queue's bindings on the stage units stay as it cached them.
constexpr GLuint kCrossFadeFirstUnit = 6;

// Positions arrive in clip space already, worked out by Draw, so no matrix is needed. The #version
// directive has to come first in a shader, which is why the text starts right after the opening
// bracket.
const char* const kCrossFadeVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexCoord;
out vec2 vTexCoord;
void main() {
    vTexCoord = aTexCoord;
    gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

// Two tinted quads blended by their alpha leave, of what was below, (1 - a1) (1 - a2); the rest
// is what they add, premultiplied. The second colour output carries that share to the blend.
const char* const kCrossFadeFragmentShader = R"(#version 330 core
in vec2 vTexCoord;
uniform sampler2D uFirst;
uniform sampler2D uSecond;
uniform vec2 uAlpha;
layout(location = 0, index = 0) out vec4 oColor;
layout(location = 0, index = 1) out vec4 oBelow;
void main() {
    vec4 first = texture(uFirst, vTexCoord);
    vec4 second = texture(uSecond, vTexCoord);
    float a1 = first.a * uAlpha.x;
    float a2 = second.a * uAlpha.y;
    oColor = vec4(second.rgb * a2 + first.rgb * (a1 * (1.0 - a2)), a2 * a2 + a1 * a1 * (1.0 - a2));
    oBelow = vec4((1.0 - a1) * (1.0 - a2));
}
)";

// A resident flat texture for the surface; 0 when it has none.
GLuint CrossFadeTexture(KvSurface* surface, KvStreamingQueue* streaming) {
    if (!surface || surface->mCubeMap) {
        return 0;
    }
    if (streaming) {
        // Touch comes before the texture name is read, so the name drawn is the one the surface
        // holds after that call.
        streaming->Touch(surface);
    }
    return surface->mDeviceTexture;
}

} // namespace

// Each name is tested, so an object that never drew makes no GL call here. The two samplers are
// generated together, and the first stands for both.
KvGLCrossFade::~KvGLCrossFade() {
    if (mSamplers[0]) {
        const GLuint samplers[2] = {mSamplers[0], mSamplers[1]};
        glDeleteSamplers(2, samplers);
    }
    if (mVertexBuffer) {
        const GLuint buffer = mVertexBuffer;
        glDeleteBuffers(1, &buffer);
    }
    if (mVertexArray) {
        const GLuint vertexArray = mVertexArray;
        glDeleteVertexArrays(1, &vertexArray);
    }
    if (mProgram) {
        glDeleteProgram(mProgram);
    }
}

// Runs its body once: later calls return the outcome of the first. Draw calls it each time and
// relies on that being cheap.
bool KvGLCrossFade::Make() {
    if (mProgram || mFailed) {
        return mProgram != 0;
    }
    // Assumed failed until the last step, so a program that does not build is not compiled again
    // on each frame.
    mFailed = true;
    const GLuint program =
        KvGLBuildProgram("KvGLCrossFade", kCrossFadeVertexShader, kCrossFadeFragmentShader);
    if (!program) {
        return false;
    }
    // glUniform1i acts on the program in use, so the new one is bound for a moment and the earlier
    // one put back.
    GLint previousProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glUseProgram(program);
    // The samplers read units 6 and 7, the same two Draw binds its textures to.
    glUniform1i(glGetUniformLocation(program, "uFirst"), static_cast<GLint>(kCrossFadeFirstUnit));
    glUniform1i(glGetUniformLocation(program, "uSecond"), static_cast<GLint>(kCrossFadeFirstUnit + 1));
    mAlphaLocation = glGetUniformLocation(program, "uAlpha");
    glUseProgram(static_cast<GLuint>(previousProgram));
    mProgram = program;

    GLint previousArray = 0;
    GLint previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    mVertexArray = vertexArray;
    mVertexBuffer = buffer;
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Room for six vertices of four floats, 96 bytes, with no contents yet; Draw fills it.
    glBufferData(GL_ARRAY_BUFFER, 6 * 4 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    // A vertex is 16 bytes: position at byte 0, texture coordinate at byte 8. The vertex array
    // records this layout together with the buffer, so Draw need not set it again.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(static_cast<GLuint>(previousArray));
    // The array-buffer binding is not part of the vertex array, so it has to be put back on its
    // own.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));

    // What the interface's texture layers ask for: point-sampled, wrapped, no mip maps.
    GLuint samplers[2] = {};
    glGenSamplers(2, samplers);
    for (int i = 0; i < 2; ++i) {
        mSamplers[i] = samplers[i];
        glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_T, GL_REPEAT);
        glSamplerParameteri(samplers[i], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(samplers[i], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    mFailed = false;
    return true;
}

// Everything that can fail is tested before the first state change, so a false answer leaves
// nothing to undo and the caller can draw the quad another way.
bool KvGLCrossFade::Draw(const KvCrossFadeQuad& quad, uint32_t width, uint32_t height,
                         KvStreamingQueue* streaming) {
    if (width == 0 || height == 0 || !Make()) {
        return false;
    }
    const GLuint first = CrossFadeTexture(quad.mFirst, streaming);
    // With no second picture the first one fills both units; its second alpha is sent as 0, so a2
    // is 0 and the shader yields the first picture alone.
    const GLuint second = quad.mSecond ? CrossFadeTexture(quad.mSecond, streaming) : first;
    if (!first || !second) {
        return false;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Pixels become clip coordinates from -1 to 1. In a frame 800 wide, a left edge at 200 gives 2
    // * 200 / 800 - 1 = -0.5 and a right edge at 800 gives 1. Rows count downwards while clip
    // space points up, so the vertical formula is mirrored: row 0 gives 1.
    const float left = 2.0f * quad.mLeft / w - 1.0f;
    const float right = 2.0f * quad.mRight / w - 1.0f;
    const float top = 1.0f - 2.0f * quad.mTop / h;
    const float bottom = 1.0f - 2.0f * quad.mBottom / h;
    const float u = quad.mTextureRight;
    const float v = quad.mTextureBottom;
    // The interface's two triangles of a quad, in its order.
    const float vertices[6][4] = {{left, bottom, 0.0f, v}, {right, bottom, u, v}, {left, top, 0.0f, 0.0f},
                                  {right, bottom, u, v},   {right, top, u, 0.0f}, {left, top, 0.0f, 0.0f}};

    GLint program = 0;
    GLint vertexArray = 0;
    GLint arrayBuffer = 0;
    GLint activeTexture = 0;
    GLint viewport[4] = {};
    GLint blend[4] = {};
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blend[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &blend[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blend[3]);
    const GLboolean blending = glIsEnabled(GL_BLEND);
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean cull = glIsEnabled(GL_CULL_FACE);

    glUseProgram(mProgram);
    // Alphas are bytes: 255 becomes 1.0 and 51 becomes 0.2.
    glUniform2f(mAlphaLocation, static_cast<float>(quad.mFirstAlpha) / 255.0f,
                quad.mSecond ? static_cast<float>(quad.mSecondAlpha) / 255.0f : 0.0f);
    glBindVertexArray(mVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
    const GLuint textures[2] = {first, second};
    for (GLuint i = 0; i < 2; ++i) {
        glActiveTexture(GL_TEXTURE0 + kCrossFadeFirstUnit + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // A sampler object overrides the texture's own filter and wrap settings, so the surfaces'
        // parameters need not be changed and restored.
        glBindSampler(kCrossFadeFirstUnit + i, mSamplers[i]);
    }
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glEnable(GL_BLEND);
    // The result is oColor + below * oBelow. With both alphas at 0.5, the second picture weighs
    // 0.5, the first 0.5 * 0.5 = 0.25 and what was below 0.25, which adds up to 1.
    glBlendFunc(GL_ONE, GL_SRC1_COLOR);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDrawArrays(GL_TRIANGLES, 0, 6);

    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // Colour and alpha factors were read separately and may differ, so they go back through the
    // separate call; glBlendFunc would make them equal.
    glBlendFuncSeparate(static_cast<GLenum>(blend[0]), static_cast<GLenum>(blend[1]),
                        static_cast<GLenum>(blend[2]), static_cast<GLenum>(blend[3]));
    const auto restore = [](GLenum capability, GLboolean on) {
        if (on) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
    };
    restore(GL_BLEND, blending);
    restore(GL_DEPTH_TEST, depth);
    restore(GL_CULL_FACE, cull);
    return true;
}
