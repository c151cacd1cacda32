#include "render/device/gl_draw_device.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/maths/matrix44.h"
#include "render/device/gl_program.h"

namespace {

// The matrices are row-vector ones handed over as they are: GL reads each as its transpose, so
// a column vector times them in reverse order is the row vector times them in order. Clip depth
// from 0 to w is stretched onto GL's -w to w.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aTexCoord0;
layout(location = 4) in vec2 aTexCoord1;
uniform mat4 uWorld;
uniform mat4 uView;
uniform mat4 uProjection;
// Point sprites: the world size times the viewport height; 0 when no points are drawn.
uniform float uPointSize;
// Fixed-function lighting per vertex: the vertex colour is the material, the eight slots add to
// the ambient colour. Types 1 point, 2 spot, 3 directional; attenuation 1 / (k0 + k1 d + k2 d^2)
// within range; the spot terms are cos(theta / 2), cos(phi / 2) and the falloff.
uniform int uLighting;
uniform vec4 uAmbient;
uniform int uLightOn[8];
uniform int uLightType[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightAmbient[8];
uniform vec3 uLightPosition[8];
uniform vec3 uLightDirection[8];
uniform float uLightRange[8];
uniform vec3 uLightAttenuation[8];
uniform vec3 uLightSpot[8];
vec4 LitColor(vec4 material, vec3 position, vec3 normal) {
    vec3 n = dot(normal, normal) > 0.0 ? normalize(normal) : vec3(0.0);
    vec3 sum = material.rgb * uAmbient.rgb;
    for (int i = 0; i < 8; ++i) {
        if (uLightOn[i] == 0) {
            continue;
        }
        vec3 toLight;
        float strength = 1.0;
        if (uLightType[i] == 3) {
            vec3 direction = uLightDirection[i];
            toLight = dot(direction, direction) > 0.0 ? -normalize(direction) : vec3(0.0);
        } else {
            vec3 offset = uLightPosition[i] - position;
            float dist = length(offset);
            if (dist > uLightRange[i]) {
                continue;
            }
            toLight = dist > 0.0 ? offset / dist : vec3(0.0);
            vec3 k = uLightAttenuation[i];
            float denominator = k.x + k.y * dist + k.z * dist * dist;
            strength = denominator > 0.0 ? 1.0 / denominator : 0.0;
            if (uLightType[i] == 2) {
                vec3 axis = uLightDirection[i];
                float rho = dot(axis, axis) > 0.0 ? dot(-toLight, normalize(axis)) : 0.0;
                vec3 cone = uLightSpot[i];
                if (rho <= cone.y) {
                    strength = 0.0;
                } else if (rho <= cone.x) {
                    strength *= pow((rho - cone.y) / (cone.x - cone.y), cone.z);
                }
            }
        }
        float facing = max(dot(n, toLight), 0.0);
        sum += strength * material.rgb * (uLightDiffuse[i].rgb * facing + uLightAmbient[i].rgb);
    }
    return vec4(clamp(sum, 0.0, 1.0), material.a);
}
out vec4 vColor;
out vec2 vTexCoord0;
out vec2 vTexCoord1;
out vec3 vViewPosition;
out vec3 vReflection;
void main() {
    vec4 view = uView * (uWorld * vec4(aPosition, 1.0));
    // Texture-coordinate index -1: the eye's ray off the surface, in camera space.
    vec3 normal = (uView * (uWorld * vec4(aNormal, 0.0))).xyz;
    vReflection = dot(normal, normal) > 0.0 ? reflect(normalize(view.xyz), normalize(normal)) : vec3(0.0);
    vec4 clip = uProjection * view;
    gl_PointSize = uPointSize > 0.0 ? max(uPointSize / max(length(view.xyz), 1e-3), 1.0) : 1.0;
    gl_Position = vec4(clip.xy, 2.0 * clip.z - clip.w, clip.w);
    if (uLighting != 0) {
        vColor = LitColor(aColor, (uWorld * vec4(aPosition, 1.0)).xyz, (uWorld * vec4(aNormal, 0.0)).xyz);
    } else {
        vColor = aColor;
    }
    vTexCoord0 = aTexCoord0;
    vTexCoord1 = aTexCoord1;
    vViewPosition = view.xyz;
}
)";

// The texture stages' combiners, the alpha test and the fog. Alpha functions 1 never to 8 always;
// fog 1 exponential, 2 squared, 3 linear in depth, 4 linear in distance.
const char* const kFragmentShader = R"(#version 330 core
in vec4 vColor;
in vec2 vTexCoord0;
in vec2 vTexCoord1;
in vec3 vViewPosition;
in vec3 vReflection;
uniform sampler2D uStage0;
uniform sampler2D uStage1;
// GL lets no unit serve two sampler types, so the cube maps have units 2 and 3.
uniform samplerCube uCube0;
uniform samplerCube uCube1;
// 0 no texture, 1 a flat one, 2 a cube map.
uniform ivec2 uTextured;
uniform ivec2 uTexCoordSet;
// Per stage: operation, first and second argument of the colour and of the alpha. Operations 0
// off, 1 first argument, 2 second, 3 product, 4 doubled, 5 quadrupled, 6 sum, 7 second blended
// towards first by the texture's alpha; arguments 0 texture, 1 diffuse, 2 current, 3 factor.
uniform ivec3 uColorOp[2];
uniform ivec3 uAlphaOp[2];
uniform vec4 uTextureFactor;
uniform mat4 uReflectionTransform[2];
uniform int uAlphaTest;
uniform int uAlphaFunction;
uniform float uAlphaReference;
uniform float uPointSize;
uniform int uFogMode;
uniform vec3 uFogColor;
uniform vec3 uFogRange;
out vec4 oColor;
bool AlphaPasses(float alpha) {
    float r = uAlphaReference;
    switch (uAlphaFunction) {
    case 1: return false;
    case 2: return alpha < r;
    case 3: return alpha == r;
    case 4: return alpha <= r;
    case 5: return alpha > r;
    case 6: return alpha != r;
    case 7: return alpha >= r;
    default: return true;
    }
}
vec3 TexCoord(int stage, int set) {
    if (set < 0) {
        return (uReflectionTransform[stage] * vec4(vReflection, 0.0)).xyz;
    }
    if (uPointSize > 0.0) {
        return vec3(gl_PointCoord, 0.0);
    }
    return vec3(set == 1 ? vTexCoord1 : vTexCoord0, 0.0);
}
bool Reads(ivec3 op, int argument) {
    if (op.x == 0) return false;
    if (op.x == 1) return op.y == argument;
    if (op.x == 2) return op.z == argument;
    return op.y == argument || op.z == argument || (op.x == 7 && argument == 0);
}
vec4 Argument(int argument, vec4 texel, vec4 current) {
    if (argument == 0) return texel;
    if (argument == 1) return vColor;
    if (argument == 3) return uTextureFactor;
    return current;
}
vec4 Combine(ivec3 op, vec4 texel, vec4 current) {
    vec4 a = Argument(op.y, texel, current);
    vec4 b = Argument(op.z, texel, current);
    switch (op.x) {
    case 1: return a;
    case 2: return b;
    case 3: return a * b;
    case 4: return min(2.0 * a * b, 1.0);
    case 5: return min(4.0 * a * b, 1.0);
    case 6: return min(a + b, 1.0);
    case 7: return mix(b, a, texel.a);
    default: return current;
    }
}
// A stage without the texture it would read leaves the colour, as an untextured draw shows its
// diffuse colour.
vec4 Stage(int stage, int textured, vec4 texel, vec4 current) {
    ivec3 color = uColorOp[stage];
    ivec3 alpha = uAlphaOp[stage];
    if (textured == 0 && (Reads(color, 0) || Reads(alpha, 0))) {
        return current;
    }
    return vec4(Combine(color, texel, current).rgb, Combine(alpha, texel, current).a);
}
void main() {
    vec4 texel0 = vec4(1.0);
    vec4 texel1 = vec4(1.0);
    if (uTextured.x == 1) {
        texel0 = texture(uStage0, TexCoord(0, uTexCoordSet.x).xy);
    } else if (uTextured.x == 2) {
        texel0 = texture(uCube0, TexCoord(0, uTexCoordSet.x));
    }
    if (uTextured.y == 1) {
        texel1 = texture(uStage1, TexCoord(1, uTexCoordSet.y).xy);
    } else if (uTextured.y == 2) {
        texel1 = texture(uCube1, TexCoord(1, uTexCoordSet.y));
    }
    vec4 color = vColor;
    if (uColorOp[0].x != 0) {
        color = Stage(0, uTextured.x, texel0, color);
        if (uColorOp[1].x != 0) {
            color = Stage(1, uTextured.y, texel1, color);
        }
    }
    if (uAlphaTest != 0 && !AlphaPasses(floor(color.a * 255.0 + 0.5))) {
        discard;
    }
    if (uFogMode != 0) {
        float d = uFogMode == 4 ? length(vViewPosition) : vViewPosition.z;
        float f;
        if (uFogMode == 1) {
            f = exp(-uFogRange.z * d);
        } else if (uFogMode == 2) {
            f = exp(-(uFogRange.z * d) * (uFogRange.z * d));
        } else {
            f = (uFogRange.y - d) / max(uFogRange.y - uFogRange.x, 1e-6);
        }
        color.rgb = mix(uFogColor, color.rgb, clamp(f, 0.0, 1.0));
    }
    oColor = color;
}
)";

GLenum Mode(KvPrimitiveType type) {
    switch (type) {
    case KvPrimitiveType::LineList:
        return GL_LINES;
    case KvPrimitiveType::PointList:
        return GL_POINTS;
    default:
        return GL_TRIANGLES;
    }
}

uint32_t VerticesPer(KvPrimitiveType type) {
    switch (type) {
    case KvPrimitiveType::LineList:
        return 2;
    case KvPrimitiveType::PointList:
        return 1;
    default:
        return 3;
    }
}

const void* ByteOffset(uint32_t offset) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}

enum Attribute : GLuint { kAttribPosition, kAttribNormal, kAttribColor, kAttribTexCoord0, kAttribTexCoord1 };

} // namespace

KvGLDrawDevice::KvGLDrawDevice(uint32_t frameHeight) : mFrameHeight(frameHeight) {
    mProgram = KvGLBuildProgram("KvGLDrawDevice", kVertexShader, kFragmentShader);
    if (!mProgram) {
        return;
    }
    glUseProgram(mProgram);
    const char* const transforms[] = {"uWorld", "uView", "uProjection"};
    for (int i = 0; i < 3; ++i) {
        mTransformLocations[i] = glGetUniformLocation(mProgram, transforms[i]);
        SetTransform(static_cast<KvTransformKind>(i), KvMatrix44());
    }
    mAlphaTestLocation = glGetUniformLocation(mProgram, "uAlphaTest");
    mColorOpLocation = glGetUniformLocation(mProgram, "uColorOp");
    mAlphaOpLocation = glGetUniformLocation(mProgram, "uAlphaOp");
    mTextureFactorLocation = glGetUniformLocation(mProgram, "uTextureFactor");
    mReflectionTransformLocation = glGetUniformLocation(mProgram, "uReflectionTransform");
    mAlphaFunctionLocation = glGetUniformLocation(mProgram, "uAlphaFunction");
    mAlphaReferenceLocation = glGetUniformLocation(mProgram, "uAlphaReference");
    mFogModeLocation = glGetUniformLocation(mProgram, "uFogMode");
    mFogColorLocation = glGetUniformLocation(mProgram, "uFogColor");
    mFogRangeLocation = glGetUniformLocation(mProgram, "uFogRange");
    mTexturedLocation = glGetUniformLocation(mProgram, "uTextured");
    mTexCoordSetLocation = glGetUniformLocation(mProgram, "uTexCoordSet");
    mPointSizeLocation = glGetUniformLocation(mProgram, "uPointSize");
    glUniform1f(mPointSizeLocation, 0.0f);
    glUniform1i(glGetUniformLocation(mProgram, "uStage0"), 0);
    glUniform1i(glGetUniformLocation(mProgram, "uStage1"), 1);
    glUniform1i(glGetUniformLocation(mProgram, "uCube0"), kCubeUnit0);
    glUniform1i(glGetUniformLocation(mProgram, "uCube1"), kCubeUnit0 + 1);
    const KvStageTexture untextured[2] = {KvStageTexture::None, KvStageTexture::None};
    const int32_t sets[2] = {0, 1};
    SetStages(0, untextured, sets);
    const KvGLStageCombiner off[2];
    SetCombiners(off);
    SetTextureFactor(0xFFFFFFFFu);
    SetReflectionTransform(0, KvMatrix44());
    SetReflectionTransform(1, KvMatrix44());
    SetAlphaTestEnable(false);
    SetAlphaFunction(8);
    SetAlphaReference(0);
    SetFogMode(0);
    SetFogColor(0);
    SetFogRange(0.0f, 1.0f);
    SetFogDensity(1.0f);
    FindLightLocations();
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    mVertexArray = vertexArray;
    glBindVertexArray(mVertexArray);
    // The device's starting state: depth tested less-or-equal and written, counter-clockwise
    // faces culled, no blending.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_PROGRAM_POINT_SIZE);
}

KvGLDrawDevice::~KvGLDrawDevice() {
    for (uint32_t name = 0; name < mBufferSizes.size(); ++name) {
        if (mBufferSizes[name]) {
            const GLuint buffer = name;
            glDeleteBuffers(1, &buffer);
        }
    }
    if (mVertexArray) {
        const GLuint vertexArray = mVertexArray;
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
    }
    if (mProgram) {
        glUseProgram(0);
        glDeleteProgram(mProgram);
    }
}

void KvGLDrawDevice::SetTransform(KvTransformKind kind, const KvMatrix44& matrix) {
    const auto index = static_cast<uint32_t>(kind);
    if (mProgram && index < 3) {
        glUniformMatrix4fv(mTransformLocations[index], 1, GL_FALSE, matrix.m);
    }
}

void KvGLDrawDevice::SetViewport(const KvDeviceViewport& viewport) {
    const int64_t bottom = static_cast<int64_t>(mFrameHeight) - viewport.mY - viewport.mHeight;
    glViewport(static_cast<GLint>(viewport.mX), static_cast<GLint>(bottom),
               static_cast<GLsizei>(viewport.mWidth), static_cast<GLsizei>(viewport.mHeight));
    glDepthRange(viewport.mMinZ, viewport.mMaxZ);
    mViewportHeight = viewport.mHeight;
}

void KvGLDrawDevice::SetPointSprites(float worldSize) {
    if (mProgram) {
        // Sprites shrink with eye distance as one over it, scaled to the viewport's height.
        glUniform1f(mPointSizeLocation,
                    worldSize > 0.0f ? worldSize * static_cast<float>(mViewportHeight) : 0.0f);
    }
}

void KvGLDrawDevice::BindVertices(uint32_t kind, uint32_t buffer) {
    const uint32_t stride = KvVertexStride(kind);
    if (!mProgram || stride == 0 || BufferSize(buffer) == 0) {
        mVertexBuffer = 0;
        mVertexStride = 0;
        return;
    }
    mVertexBuffer = buffer;
    mVertexStride = stride;
    const bool normal = kind == 4 || kind == 5;
    const bool twoSets = kind == 1 || kind == 5;
    const bool texCoords = kind != kKvPointVertexKind;
    const uint32_t colorOffset = normal ? 24 : 12;
    const auto size = static_cast<GLsizei>(stride);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(kAttribPosition);
    glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, size, ByteOffset(0));
    if (normal) {
        glEnableVertexAttribArray(kAttribNormal);
        glVertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, size, ByteOffset(12));
    } else {
        glDisableVertexAttribArray(kAttribNormal);
    }
    // The packed ARGB word is the bytes blue, green, red, alpha.
    glEnableVertexAttribArray(kAttribColor);
    glVertexAttribPointer(kAttribColor, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, size, ByteOffset(colorOffset));
    if (texCoords) {
        glEnableVertexAttribArray(kAttribTexCoord0);
        glVertexAttribPointer(kAttribTexCoord0, 2, GL_FLOAT, GL_FALSE, size, ByteOffset(colorOffset + 4));
    } else {
        glDisableVertexAttribArray(kAttribTexCoord0);
    }
    if (twoSets) {
        glEnableVertexAttribArray(kAttribTexCoord1);
        glVertexAttribPointer(kAttribTexCoord1, 2, GL_FLOAT, GL_FALSE, size, ByteOffset(colorOffset + 12));
    } else {
        glDisableVertexAttribArray(kAttribTexCoord1);
    }
}

void KvGLDrawDevice::BindIndices(uint32_t buffer) {
    mIndexBuffer = BufferSize(buffer) ? buffer : 0;
    mIndexBytes = 2;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer);
}

void KvGLDrawDevice::BindWideIndices(uint32_t buffer) {
    BindIndices(buffer);
    mIndexBytes = 4;
}

void KvGLDrawDevice::DrawIndexed(KvPrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t primitiveCount) {
    if (!mVertexBuffer || !mIndexBuffer || primitiveCount == 0) {
        return;
    }
    const uint64_t indices = uint64_t{primitiveCount} * VerticesPer(type);
    if ((uint64_t{startIndex} + indices) * mIndexBytes > BufferSize(mIndexBuffer) ||
        (uint64_t{minIndex} + vertexCount) * mVertexStride > BufferSize(mVertexBuffer)) {
        return;
    }
    glDrawElementsBaseVertex(Mode(type), static_cast<GLsizei>(indices),
                             mIndexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             ByteOffset(startIndex * mIndexBytes), 0);
}

void KvGLDrawDevice::Draw(KvPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    if (!mVertexBuffer || primitiveCount == 0) {
        return;
    }
    const uint64_t vertices = uint64_t{primitiveCount} * VerticesPer(type);
    if ((uint64_t{startVertex} + vertices) * mVertexStride > BufferSize(mVertexBuffer)) {
        return;
    }
    glDrawArrays(Mode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(vertices));
}

uint32_t KvGLDrawDevice::MakeBuffer(uint32_t target, const void* bytes, uint32_t size, bool dynamic) {
    if (size == 0) {
        return 0;
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    if (buffer == 0) {
        return 0;
    }
    glBindBuffer(target, buffer);
    glBufferData(target, static_cast<GLsizeiptr>(size), bytes, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    // Bindings are the draws' business: put back what they bound.
    glBindBuffer(target, target == GL_ARRAY_BUFFER ? mVertexBuffer : mIndexBuffer);
    if (mBufferSizes.size() <= buffer) {
        mBufferSizes.resize(buffer + 1, 0);
    }
    mBufferSizes[buffer] = size;
    return buffer;
}

uint32_t KvGLDrawDevice::CreateVertexBuffer(const void* bytes, uint32_t size) {
    return MakeBuffer(GL_ARRAY_BUFFER, bytes, size);
}

uint32_t KvGLDrawDevice::CreateIndexBuffer(const void* bytes, uint32_t size) {
    return MakeBuffer(GL_ELEMENT_ARRAY_BUFFER, bytes, size);
}

uint32_t KvGLDrawDevice::CreateDynamicBuffer(bool indices, const void* bytes, uint32_t size) {
    return MakeBuffer(indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, bytes, size, true);
}

bool KvGLDrawDevice::UpdateBuffer(uint32_t buffer, uint32_t offset, const void* bytes, uint32_t size) {
    if (!bytes || uint64_t{offset} + size > BufferSize(buffer)) {
        return false;
    }
    // The copy target leaves the draws' bindings alone.
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                    bytes);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return true;
}

void KvGLDrawDevice::ReleaseBuffer(uint32_t buffer) {
    if (BufferSize(buffer) == 0) {
        return;
    }
    mBufferSizes[buffer] = 0;
    if (mVertexBuffer == buffer) {
        mVertexBuffer = 0;
        mVertexStride = 0;
    }
    if (mIndexBuffer == buffer) {
        mIndexBuffer = 0;
    }
    const GLuint name = buffer;
    glDeleteBuffers(1, &name);
}

uint32_t KvGLDrawDevice::BufferSize(uint32_t buffer) const {
    return buffer < mBufferSizes.size() ? mBufferSizes[buffer] : 0;
}

void KvGLDrawDevice::SetStages(uint32_t stagesUsed, const KvStageTexture textured[2],
                               const int32_t texCoordSets[2]) {
    if (mProgram) {
        const auto kind = [&](uint32_t stage) {
            return stagesUsed > stage ? static_cast<GLint>(textured[stage]) : 0;
        };
        // Sets other than 1 and -1 read set 0, as the vertex has no more.
        const auto set = [&](uint32_t stage) {
            return texCoordSets[stage] == 1 || texCoordSets[stage] == -1 ? texCoordSets[stage] : 0;
        };
        if (kind(0) != mSentTextured[0] || kind(1) != mSentTextured[1]) {
            mSentTextured[0] = kind(0);
            mSentTextured[1] = kind(1);
            Sent("StageTextures ", kind(0), " ", kind(1));
            glUniform2i(mTexturedLocation, kind(0), kind(1));
        }
        if (set(0) != mSentSets[0] || set(1) != mSentSets[1]) {
            mSentSets[0] = set(0);
            mSentSets[1] = set(1);
            Sent("TexCoordSets ", set(0), " ", set(1));
            glUniform2i(mTexCoordSetLocation, set(0), set(1));
        }
    }
}

// The material state's, the applier's and the fog's inputs of the shader.

void KvGLDrawDevice::SetCombiners(const KvGLStageCombiner stages[2]) {
    Sent("Combiners ", stages[0].mColor[0], " ", stages[0].mColor[1], " ", stages[0].mColor[2], " ",
         stages[0].mAlpha[0], " ", stages[0].mAlpha[1], " ", stages[0].mAlpha[2], " | ", stages[1].mColor[0],
         " ", stages[1].mColor[1], " ", stages[1].mColor[2], " ", stages[1].mAlpha[0], " ",
         stages[1].mAlpha[1], " ", stages[1].mAlpha[2]);
    if (mProgram) {
        const GLint color[6] = {stages[0].mColor[0], stages[0].mColor[1], stages[0].mColor[2],
                                stages[1].mColor[0], stages[1].mColor[1], stages[1].mColor[2]};
        const GLint alpha[6] = {stages[0].mAlpha[0], stages[0].mAlpha[1], stages[0].mAlpha[2],
                                stages[1].mAlpha[0], stages[1].mAlpha[1], stages[1].mAlpha[2]};
        glUniform3iv(mColorOpLocation, 2, color);
        glUniform3iv(mAlphaOpLocation, 2, alpha);
    }
}

namespace {

float Channel(uint32_t argb, int shift) {
    return static_cast<float>((argb >> shift) & 0xFF) / 255.0f;
}

} // namespace

void KvGLDrawDevice::SetTextureFactor(uint32_t argb) {
    Sent("TextureFactor ", argb);
    if (mProgram) {
        glUniform4f(mTextureFactorLocation, Channel(argb, 16), Channel(argb, 8), Channel(argb, 0),
                    Channel(argb, 24));
    }
}

void KvGLDrawDevice::SetReflectionTransform(uint32_t stage, const KvMatrix44& matrix) {
    Sent("ReflectionTransform ", stage);
    if (mProgram && stage < 2) {
        // A row-vector matrix read by GL as its transpose: the column vector times it is the row
        // vector times the matrix.
        glUniformMatrix4fv(mReflectionTransformLocation + static_cast<GLint>(stage), 1, GL_FALSE, matrix.m);
    }
}

void KvGLDrawDevice::SetAlphaTestEnable(bool on) {
    Sent("AlphaTestEnable ", on ? 1 : 0);
    if (mProgram) {
        glUniform1i(mAlphaTestLocation, on ? 1 : 0);
    }
}

void KvGLDrawDevice::SetAlphaFunction(uint32_t function) {
    Sent("AlphaFunction ", function);
    if (mProgram) {
        glUniform1i(mAlphaFunctionLocation, static_cast<GLint>(function));
    }
}

void KvGLDrawDevice::SetAlphaReference(uint32_t reference) {
    Sent("AlphaReference ", reference);
    if (mProgram) {
        glUniform1f(mAlphaReferenceLocation, static_cast<float>(reference & 0xFF));
    }
}

void KvGLDrawDevice::SetFogMode(uint32_t mode) {
    Sent("FogMode ", mode);
    if (mProgram) {
        glUniform1i(mFogModeLocation, static_cast<GLint>(mode));
    }
}

void KvGLDrawDevice::SetFogColor(uint32_t argb) {
    Sent("FogColor ", argb);
    if (mProgram) {
        glUniform3f(mFogColorLocation, Channel(argb, 16), Channel(argb, 8), Channel(argb, 0));
    }
}

void KvGLDrawDevice::SetFogDensity(float density) {
    Sent("FogDensity ", density);
    mFogDensity = density;
    if (mProgram) {
        glUniform3f(mFogRangeLocation, mFogStart, mFogEnd, mFogDensity);
    }
}

void KvGLDrawDevice::SetFogRange(float start, float end) {
    Sent("FogRange ", start, " ", end);
    mFogStart = start;
    mFogEnd = end;
    if (mProgram) {
        glUniform3f(mFogRangeLocation, mFogStart, mFogEnd, mFogDensity);
    }
}

namespace {

// Device blend codes 1 to 11 (see KvRenderStateApplier); 0 for any other.
GLenum BlendFactor(uint32_t code) {
    static const GLenum kFactors[] = {GL_ZERO,
                                      GL_ONE,
                                      GL_SRC_COLOR,
                                      GL_ONE_MINUS_SRC_COLOR,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA,
                                      GL_DST_COLOR,
                                      GL_ONE_MINUS_DST_COLOR,
                                      GL_SRC_ALPHA_SATURATE};
    return code >= 1 && code <= 11 ? kFactors[code - 1] : 0;
}

bool IsCompare(uint32_t function) {
    return function >= 1 && function <= 8;
}

// Sets a cache; false when it held the value already.
bool Changed(uint32_t& cache, uint32_t value) {
    if (cache == value) {
        return false;
    }
    cache = value;
    return true;
}

} // namespace

KvGLStateApplier::KvGLStateApplier(KvGLDrawDevice* device) : mDevice(device) {
    Initialize();
}

bool KvGLStateApplier::Initialize() {
    mSourceFactor = kUnset;
    mDestinationFactor = kUnset;
    mAlphaReference = 0;
    mFill = kUnset;
    mCull = kUnset;
    mDepthTest = kUnset;
    mDepthFunction = kUnset;
    mDepthWrite = kUnset;
    mDepthBias = kUnset;
    return true;
}

void KvGLStateApplier::ApplyBlend(const uint32_t& enable, const uint32_t& source,
                                  const uint32_t& destination) {
    mDevice->Sent("BlendEnable ", enable ? 1 : 0);
    if (enable) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    // The factors go even while blending is off; GL takes them in pairs, so each half keeps the
    // other's last valid code.
    const GLenum sourceFactor = BlendFactor(source);
    const GLenum destinationFactor = BlendFactor(destination);
    if (sourceFactor) {
        mSourceFactor = source;
        mDevice->Sent("SourceBlend ", source);
    }
    if (destinationFactor) {
        mDestinationFactor = destination;
        mDevice->Sent("DestinationBlend ", destination);
    }
    if (sourceFactor || destinationFactor) {
        const GLenum src = BlendFactor(mSourceFactor);
        const GLenum dst = BlendFactor(mDestinationFactor);
        glBlendFunc(src ? src : GL_ONE, dst ? dst : GL_ZERO);
    }
}

void KvGLStateApplier::ApplyAlphaTest(const uint32_t& enable, const uint32_t& function,
                                      const uint32_t& reference) {
    if (enable) {
        mAlphaReference = reference & 0xFF;
        mDevice->SetAlphaReference(mAlphaReference);
    }
    mDevice->SetAlphaTestEnable(enable != 0);
    if (enable && IsCompare(function)) {
        mDevice->SetAlphaFunction(function);
    }
}

void KvGLStateApplier::ApplyFillMode(const uint32_t& mode) {
    static const GLenum kModes[] = {GL_POINT, GL_LINE, GL_FILL};
    if (Changed(mFill, mode) && mode >= 1 && mode <= 3) {
        mDevice->Sent("FillMode ", mode);
        glPolygonMode(GL_FRONT_AND_BACK, kModes[mode - 1]);
    }
}

void KvGLStateApplier::ApplyCullMode(const uint32_t& mode) {
    if (!Changed(mCull, mode) || mode < 1 || mode > 3) {
        return;
    }
    mDevice->Sent("CullMode ", mode);
    switch (mode) {
    case 1:
        glDisable(GL_CULL_FACE);
        break;
    case 2:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    default:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    }
}

void KvGLStateApplier::ApplyDepth(const uint32_t& enable, const uint32_t& function, const uint32_t& write,
                                  const uint32_t& bias) {
    if (Changed(mDepthTest, enable) && enable <= 1) {
        mDevice->Sent("DepthTest ", enable);
        if (enable) {
            glEnable(GL_DEPTH_TEST);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
    }
    if (Changed(mDepthFunction, function) && IsCompare(function)) {
        mDevice->Sent("DepthFunction ", function);
        glDepthFunc(GL_NEVER + (function - 1));
    }
    if (Changed(mDepthWrite, write) && write <= 1) {
        mDevice->Sent("DepthWrite ", write);
        glDepthMask(write ? GL_TRUE : GL_FALSE);
    }
    // A bias draws the face nearer by that many depth steps, as decals over walls need.
    if (Changed(mDepthBias, bias)) {
        mDevice->Sent("DepthBias ", bias);
        if (bias) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(0.0f, -static_cast<float>(bias));
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    }
}

void KvGLStateApplier::ApplyMaterial(const KvMaterialColors& material) {
    (void)material;
}

namespace {

uint32_t FogByte(float component) {
    if (!(component > 0.0f)) {
        return 0;
    }
    return component >= 255.0f ? 255u : static_cast<uint32_t>(component + 0.5f);
}

} // namespace

void KvGLFogState::Set(uint32_t mode, float red, float green, float blue, float start, float end,
                       float density) {
    KvFogState::SetMode(mode);
    mRed = red;
    mGreen = green;
    mBlue = blue;
    mStart = start;
    mEnd = end;
    mDensity = density;
    SendColor();
    mDevice->SetFogDensity(mDensity);
    SendMode();
}

void KvGLFogState::SetMode(uint32_t mode) {
    KvFogState::SetMode(mode);
    SendMode();
}

void KvGLFogState::SetRed(float red) {
    mRed = red;
    SendColor();
}

void KvGLFogState::SetGreen(float green) {
    mGreen = green;
    SendColor();
}

void KvGLFogState::SetBlue(float blue) {
    mBlue = blue;
    SendColor();
}

void KvGLFogState::SetDensity(float density) {
    mDensity = density;
    mDevice->SetFogDensity(mDensity);
}

void KvGLFogState::SendColor() {
    mDevice->SetFogColor(0xFF000000u | FogByte(mRed) << 16 | FogByte(mGreen) << 8 | FogByte(mBlue));
}

// Modes 1 to 3 by depth, 4 and 5 by distance; a mode above 5 sends nothing.
void KvGLFogState::SendMode() {
    if (mMode > 5) {
        return;
    }
    mDevice->SetFogMode(mMode >= 4 ? 4 : mMode);
    if (mMode != 0) {
        mDevice->SetFogRange(mStart, mEnd);
    }
}

// The fixed-function lighting's inputs.
void KvGLDrawDevice::FindLightLocations() {
    mLightingLocation = glGetUniformLocation(mProgram, "uLighting");
    mAmbientLocation = glGetUniformLocation(mProgram, "uAmbient");
    const char* const names[kLightUniformCount] = {"uLightOn",      "uLightType",        "uLightDiffuse",
                                                   "uLightAmbient", "uLightPosition",    "uLightDirection",
                                                   "uLightRange",   "uLightAttenuation", "uLightSpot"};
    // Array elements are looked up one by one: GL does not promise them consecutive locations.
    for (uint32_t i = 0; i < kLightUniformCount; ++i) {
        for (uint32_t slot = 0; slot < KvDeviceLight::kSlotCount; ++slot) {
            const std::string element = std::string(names[i]) + "[" + std::to_string(slot) + "]";
            mLightLocations[i][slot] = glGetUniformLocation(mProgram, element.c_str());
        }
    }
    SetLighting(false);
    SetAmbient(0);
    for (uint32_t slot = 0; slot < KvDeviceLight::kSlotCount; ++slot) {
        LightEnable(slot, false);
    }
}

void KvGLDrawDevice::SetLighting(bool on) {
    if (mProgram) {
        glUniform1i(mLightingLocation, on ? 1 : 0);
    }
}

void KvGLDrawDevice::SetAmbient(uint32_t argb) {
    if (mProgram) {
        const auto channel = [&](uint32_t shift) {
            return static_cast<float>((argb >> shift) & 0xFF) / 255.0f;
        };
        glUniform4f(mAmbientLocation, channel(16), channel(8), channel(0), channel(24));
    }
}

void KvGLDrawDevice::LightEnable(uint32_t slot, bool on) {
    if (mProgram && slot < KvDeviceLight::kSlotCount) {
        glUniform1i(mLightLocations[kLightOn][slot], on ? 1 : 0);
    }
}

void KvGLDrawDevice::SetLight(uint32_t slot, const KvDeviceLight& light) {
    if (!mProgram || slot >= KvDeviceLight::kSlotCount) {
        return;
    }
    const auto at = [&](LightUniform uniform) { return mLightLocations[uniform][slot]; };
    glUniform1i(at(kLightType), static_cast<GLint>(light.mType));
    glUniform4f(at(kLightDiffuse), light.mDiffuse.r, light.mDiffuse.g, light.mDiffuse.b, light.mDiffuse.a);
    glUniform4f(at(kLightAmbient), light.mAmbient.r, light.mAmbient.g, light.mAmbient.b, light.mAmbient.a);
    glUniform3f(at(kLightPosition), light.mPosition.x, light.mPosition.y, light.mPosition.z);
    glUniform3f(at(kLightDirection), light.mDirection.x, light.mDirection.y, light.mDirection.z);
    glUniform1f(at(kLightRange), light.mRange);
    glUniform3f(at(kLightAttenuation), light.mAttenuation0, light.mAttenuation1, light.mAttenuation2);
    glUniform3f(at(kLightSpot), std::cos(light.mTheta / 2.0f), std::cos(light.mPhi / 2.0f), light.mFalloff);
}
