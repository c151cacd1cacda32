/*
 * Imitates a fixed-function pipeline on OpenGL 3.3. Setters store state in KvGLDrawDevice: what
 * changes the shaders' shape goes into a 64-bit key, the rest into uniform groups with version
 * numbers. A draw checks its ranges, then UseProgram finds or builds the program for the key and
 * sends the groups that program has not seen. KvGLStateApplier sets blending, culling and depth
 * directly in GL and passes the alpha test on; KvGLFogState feeds the fog inputs. The context has
 * to be current throughout, with the device's vertex array bound whenever vertices or indices are
 * bound or drawn.
 */
#include "render/device/gl_draw_device.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/maths/matrix44.h"
#include "render/device/gl_program.h"

namespace {

// Both shaders are compiled once per program key, after the #defines of the names in capitals
// (see KeyDefines): what they choose is a constant, so the compiler drops every branch the draw's
// state does not take, and the textures, combiners, alpha test and fog cost only what they do.
//
// The matrices are row-vector ones handed over as they are: GL reads each as its transpose, so
// a column vector times them in reverse order is the row vector times them in order. Clip depth
// from 0 to w is stretched onto GL's -w to w.
const char* const kVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aTexCoord0;
layout(location = 4) in vec2 aTexCoord1;
uniform mat4 uWorld;
uniform mat4 uView;
uniform mat4 uProjection;
// Point sprites: the world size times the viewport height; 0 when no points are drawn.
const bool kPointSprites = POINT_SPRITES != 0;
uniform float uPointSize;
// Fixed-function lighting per vertex: the vertex colour is the material, the eight slots add to
// the ambient colour. Types 1 point, 2 spot, 3 directional; attenuation 1 / (k0 + k1 d + k2 d^2)
// within range; the spot terms are cos(theta / 2), cos(phi / 2) and the falloff.
const bool kLighting = LIGHTING != 0;
const int kLightCount = LIGHT_COUNT;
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
    for (int i = 0; i < kLightCount; ++i) {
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
    gl_PointSize = kPointSprites ? max(uPointSize / max(length(view.xyz), 1e-3), 1.0) : 1.0;
    gl_Position = vec4(clip.xy, 2.0 * clip.z - clip.w, clip.w);
    if (kLighting) {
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
const char* const kFragmentShader = R"(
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
const ivec2 kTextured = ivec2(TEXTURED0, TEXTURED1);
const ivec2 kTexCoordSet = ivec2(SET0, SET1);
// Per stage: operation, first and second argument of the colour and of the alpha. Operations 0
// off, 1 first argument, 2 second, 3 product, 4 doubled, 5 quadrupled, 6 sum, 7 second blended
// towards first by the texture's alpha; arguments 0 texture, 1 diffuse, 2 current, 3 factor.
const ivec3 kColorOp[2] = ivec3[2](ivec3(COLOR0), ivec3(COLOR1));
const ivec3 kAlphaOp[2] = ivec3[2](ivec3(ALPHA0), ivec3(ALPHA1));
const bool kAlphaTest = ALPHA_TEST != 0;
const int kAlphaFunction = ALPHA_FUNCTION;
const bool kPointSprites = POINT_SPRITES != 0;
const int kFogMode = FOG_MODE;
uniform vec4 uTextureFactor;
uniform mat4 uReflectionTransform[2];
uniform float uAlphaReference;
uniform vec3 uFogColor;
uniform vec3 uFogRange;
out vec4 oColor;
bool AlphaPasses(float alpha) {
    float r = uAlphaReference;
    switch (kAlphaFunction) {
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
    if (kPointSprites) {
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
    ivec3 color = kColorOp[stage];
    ivec3 alpha = kAlphaOp[stage];
    if (textured == 0 && (Reads(color, 0) || Reads(alpha, 0))) {
        return current;
    }
    return vec4(Combine(color, texel, current).rgb, Combine(alpha, texel, current).a);
}
void main() {
    vec4 texel0 = vec4(1.0);
    vec4 texel1 = vec4(1.0);
    if (kTextured.x == 1) {
        texel0 = texture(uStage0, TexCoord(0, kTexCoordSet.x).xy);
    } else if (kTextured.x == 2) {
        texel0 = texture(uCube0, TexCoord(0, kTexCoordSet.x));
    }
    if (kTextured.y == 1) {
        texel1 = texture(uStage1, TexCoord(1, kTexCoordSet.y).xy);
    } else if (kTextured.y == 2) {
        texel1 = texture(uCube1, TexCoord(1, kTexCoordSet.y));
    }
    vec4 color = vColor;
    if (kColorOp[0].x != 0) {
        color = Stage(0, kTextured.x, texel0, color);
        if (kColorOp[1].x != 0) {
            color = Stage(1, kTextured.y, texel1, color);
        }
    }
    if (kAlphaTest && !AlphaPasses(floor(color.a * 255.0 + 0.5))) {
        discard;
    }
    if (kFogMode != 0) {
        float d = kFogMode == 4 ? length(vViewPosition) : vViewPosition.z;
        float f;
        if (kFogMode == 1) {
            f = exp(-uFogRange.z * d);
        } else if (kFogMode == 2) {
            f = exp(-(uFogRange.z * d) * (uFogRange.z * d));
        } else {
            f = (uFogRange.y - d) / max(uFogRange.y - uFogRange.x, 1e-6);
        }
        color.rgb = mix(uFogColor, color.rgb, clamp(f, 0.0, 1.0));
    }
    oColor = color;
}
)";

// Mode and VerticesPer have to agree on each type, as the draws multiply by one and hand GL the
// other. Both take any further type as a triangle list.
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

// Vertices one primitive consumes in a list, where nothing is shared: 10 triangles take 30, 10
// lines take 20.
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

// With a buffer bound, GL reads its pointer arguments as byte offsets into that buffer; this makes
// the cast in one place.
const void* ByteOffset(uint32_t offset) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}

// The order gives the numbers 0 to 4, which have to match the layout locations in the vertex
// shader.
enum Attribute : GLuint { kAttribPosition, kAttribNormal, kAttribColor, kAttribTexCoord0, kAttribTexCoord1 };

} // namespace

namespace {

// Where a program's uniforms are, looked up once when it is built; -1 for what it does not use.
enum Location : uint32_t {
    // World, view and projection have to stay consecutive and in this order, and so do the two
    // reflection entries: SendUniforms reaches them by adding an index. The name table in
    // BuildProgram follows the same order.
    kLocWorld,
    kLocView,
    kLocProjection,
    kLocPointSize,
    kLocTextureFactor,
    kLocReflection0,
    kLocReflection1,
    kLocAlphaReference,
    kLocFogColor,
    kLocFogRange,
    kLocAmbient,
    // Not a location but the number of them; it sizes the location array and the name table.
    kLocCount,
};

// The key's fields, each the value the shaders are built with.
constexpr uint32_t kKeyTextured = 0;   // 2 x 2 bits
constexpr uint32_t kKeySets = 4;       // 2 x 2 bits: 0, 1 or 2 for -1
// Stage 0 colour starts at bit 8, its alpha at 18, stage 1 colour at 28 and its alpha at 38, which
// ends right where the alpha test begins.
constexpr uint32_t kKeyCombiners = 8;  // 4 x 10 bits: operation 4, arguments 3 each
constexpr uint32_t kKeyAlphaTest = 48; // 4 bits: 0 off, else the function
constexpr uint32_t kKeyFog = 52;       // 3 bits
constexpr uint32_t kKeySprites = 55;   // 1 bit
// With eight slots the value runs up to 9, so 4 bits hold it. 1 means lighting is on with no slot
// lit, which still differs from 0: the ambient term applies.
constexpr uint32_t kKeyLights = 56;    // 4 bits: 0 unlit, else the number of slots lit plus one

// Shifts the field down and masks it to its width: with bits at 2 the mask is binary 11.
uint64_t Field(uint64_t key, uint32_t shift, uint32_t bits) {
    return (key >> shift) & ((uint64_t{1} << bits) - 1);
}

// Operations and arguments outside their tables are kept as the shaders treat them: an unknown
// operation leaves the value as it was, an unknown argument reads the current colour.
uint64_t CombinerBits(const int32_t part[3]) {
    // 15 matches no case in the shader's Combine, so its default returns the current value.
    // Folding all unknown codes into one also keeps them from making separate programs.
    const uint64_t op = part[0] >= 0 && part[0] <= 7 ? static_cast<uint64_t>(part[0]) : 15;
    const auto argument = [](int32_t value) {
        return value >= 0 && value <= 3 ? static_cast<uint64_t>(value) : 2;
    };
    // Operation 3 on arguments 0 and 1 packs as 3 + (0 << 4) + (1 << 7) = 131; CombinerText turns
    // it back into "3, 0, 1".
    return op | argument(part[1]) << 4 | argument(part[2]) << 7;
}

// Has to unpack the same widths CombinerBits packs: 4 bits, then 3 and 3. The text becomes the
// three components of an ivec3 in the shader.
std::string CombinerText(uint64_t bits) {
    return std::to_string(bits & 15) + ", " + std::to_string((bits >> 4) & 7) + ", " +
           std::to_string((bits >> 7) & 7);
}

// The #defines that make the shaders of one key.
std::string KeyDefines(uint64_t key) {
    // The key cannot hold a negative number, so set -1 travels as 2 and is turned back here.
    const auto set = [](uint64_t bits) { return bits == 2 ? std::string("-1") : std::to_string(bits); };
    const uint64_t lights = Field(key, kKeyLights, 4);
    std::string text;
    text += "#define TEXTURED0 " + std::to_string(Field(key, kKeyTextured, 2)) + "\n";
    text += "#define TEXTURED1 " + std::to_string(Field(key, kKeyTextured + 2, 2)) + "\n";
    text += "#define SET0 " + set(Field(key, kKeySets, 2)) + "\n";
    text += "#define SET1 " + set(Field(key, kKeySets + 2, 2)) + "\n";
    // The order is that of the key: colour then alpha, stage 0 then stage 1, ten bits apart.
    const char* const names[4] = {"COLOR0", "ALPHA0", "COLOR1", "ALPHA1"};
    for (uint32_t i = 0; i < 4; ++i) {
        text += std::string("#define ") + names[i] + " " +
                CombinerText(Field(key, kKeyCombiners + 10 * i, 10)) + "\n";
    }
    const uint64_t alpha = Field(key, kKeyAlphaTest, 4);
    text += "#define ALPHA_TEST " + std::to_string(alpha != 0 ? 1 : 0) + "\n";
    // With the test off, the function still needs a value for the shader to compile; 8 passes
    // everything.
    text += "#define ALPHA_FUNCTION " + std::to_string(alpha != 0 ? alpha : 8) + "\n";
    text += "#define FOG_MODE " + std::to_string(Field(key, kKeyFog, 3)) + "\n";
    text += "#define POINT_SPRITES " + std::to_string(Field(key, kKeySprites, 1)) + "\n";
    text += "#define LIGHTING " + std::to_string(lights != 0 ? 1 : 0) + "\n";
    // Takes off the one ProgramKey added, so a key field of 1 gives a light loop that runs zero
    // times.
    text += "#define LIGHT_COUNT " + std::to_string(lights != 0 ? lights - 1 : 0) + "\n";
    return text;
}

} // namespace

// One compiled variant of the shaders, with what it has been sent. Uniform values belong to a
// program in GL, so each variant keeps its own record of the versions it holds.
struct KvGLDrawDevice::Program {
    GLuint mName = 0;
    GLint mLocations[kLocCount] = {};
    // Filled in for lit programs; SendUniforms returns before reading it for the others.
    GLint mLights[kLightUniformCount][KvDeviceLight::kSlotCount] = {};
    bool mLit = false;
    // The version of each uniform group last sent, and the clock when all were last brought up to
    // date; a program made later has seen none.
    uint64_t mSeen[kUniformGroupCount] = {};
    // UseProgram compares this with mClock and skips SendUniforms altogether while they are equal.
    uint64_t mSentAt = 0;
};

// Puts the state in place through the same setters the callers use, then builds the program for
// that state as a trial. If it does not build, mProgram stays 0 and no vertex array is made;
// BindVertices then refuses each buffer, so the draws do nothing.
KvGLDrawDevice::KvGLDrawDevice(uint32_t frameHeight) : mFrameHeight(frameHeight) {
    // Each group is touched once before a program exists, as a new program starts with its seen
    // versions at zero.
    for (uint32_t group = 0; group < kUniformGroupCount; ++group) {
        Touch(group);
    }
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
    SetLighting(false);
    SetAmbient(0);
    // The starting program stays in mPrograms and serves a later draw whose key is the same.
    const Program* start = BuildProgram(ProgramKey());
    mProgram = start ? start->mName : 0;
    if (!mProgram) {
        return;
    }
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    mVertexArray = vertexArray;
    // Core OpenGL needs a vertex array for attributes and draws. It is bound once here and
    // BindVertices does not bind it again, so other code that binds its own has to put this one
    // back, as KvGLCrossFade does.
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
    // Without this GL ignores gl_PointSize from the vertex shader and point sprites would all be
    // drawn at the fixed size.
    glEnable(GL_PROGRAM_POINT_SIZE);
}

// Deletes the buffers still alive, the vertex array and the programs; the context they were made
// on has to be current.
KvGLDrawDevice::~KvGLDrawDevice() {
    // The index in mBufferSizes is the GL name itself, and a size other than 0 marks a buffer not
    // yet released.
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
    if (mBound) {
        glUseProgram(0);
    }
    for (const auto& [key, program] : mPrograms) {
        // Failed builds stay in the table with name 0 and have nothing to delete.
        if (program->mName) {
            glDeleteProgram(program->mName);
        }
    }
}

// Packs the state that selects a program. Values the shaders treat alike are folded to one, so two
// states with the same effect share a program. Example: a flat texture on stage 0, none on stage 1
// and sets 0 and 1 give 1 + (1 << 6) = 65 before combiners, alpha test, fog and lights are added.
uint64_t KvGLDrawDevice::ProgramKey() const {
    const auto set = [](int32_t value) { return value == -1 ? uint64_t{2} : value == 1 ? uint64_t{1} : 0; };
    // A kind the shaders do not know samples nothing and still combines, as 3 does.
    const auto textured = [](int32_t value) {
        return value >= 0 && value <= 2 ? static_cast<uint64_t>(value) : 3;
    };
    uint64_t key = textured(mSentTextured[0]) << kKeyTextured |
                   textured(mSentTextured[1]) << (kKeyTextured + 2) | set(mSentSets[0]) << kKeySets |
                   set(mSentSets[1]) << (kKeySets + 2);
    // A stage whose colour is off ends the chain: nothing after it is run.
    if (mCombiners[0].mColor[0] != KvGLStageCombiner::kOff) {
        key |= CombinerBits(mCombiners[0].mColor) << kKeyCombiners;
        key |= CombinerBits(mCombiners[0].mAlpha) << (kKeyCombiners + 10);
        if (mCombiners[1].mColor[0] != KvGLStageCombiner::kOff) {
            key |= CombinerBits(mCombiners[1].mColor) << (kKeyCombiners + 20);
            key |= CombinerBits(mCombiners[1].mAlpha) << (kKeyCombiners + 30);
        }
    }
    // With the test off, the stored function is left out, so changing it then leads to the same
    // key.
    if (mAlphaTest) {
        // Functions outside 1 to 7 pass everything, as 8 does.
        key |= uint64_t{mAlphaFunction >= 1 && mAlphaFunction <= 7 ? mAlphaFunction : 8u} << kKeyAlphaTest;
    }
    // Modes other than 1, 2 and 4 are linear in depth.
    const uint32_t fog = mFogMode <= 4 ? mFogMode : 3;
    key |= uint64_t{fog} << kKeyFog;
    // The key holds whether there is a size, not the size, which is a uniform; this is why
    // SetPointSprites reselects when it crosses zero.
    if (mPointSize > 0.0f) {
        key |= uint64_t{1} << kKeySprites;
    }
    if (mLighting) {
        // The slots are taken from the first: the loop runs up to the last one switched on.
        uint32_t count = 0;
        for (uint32_t slot = 0; slot < KvDeviceLight::kSlotCount; ++slot) {
            if (mLightOn[slot]) {
                count = slot + 1;
            }
        }
        // With slots 0 and 3 on, count is 4 and the field holds 5; the shader then loops over four
        // slots and skips 1 and 2 by their uLightOn values.
        key |= uint64_t{count + 1} << kKeyLights;
    }
    return key;
}

// Compiles the shaders for a key, looks up their uniforms and stores the result. The returned
// pointer stays good while the table grows, because each Program is a heap object of its own. It
// is not null even when the build failed; mName is 0 then.
KvGLDrawDevice::Program* KvGLDrawDevice::BuildProgram(uint64_t key) {
    auto program = std::make_unique<Program>();
    // The #version line has to come first, ahead of the #defines, so it is added here and the
    // shader texts do not carry one.
    const std::string defines = "#version 330 core\n" + KeyDefines(key);
    program->mName = KvGLBuildProgram("KvGLDrawDevice", (defines + kVertexShader).c_str(),
                                      (defines + kFragmentShader).c_str());
    Program* made = program.get();
    // Stored before the result is tested, so a key that does not compile is found again next time
    // rather than compiled at each draw.
    mPrograms[key] = std::move(program);
    if (!made->mName) {
        return made;
    }
    const GLuint name = made->mName;
    const char* const names[kLocCount] = {"uWorld",
                                          "uView",
                                          "uProjection",
                                          "uPointSize",
                                          "uTextureFactor",
                                          "uReflectionTransform[0]",
                                          "uReflectionTransform[1]",
                                          "uAlphaReference",
                                          "uFogColor",
                                          "uFogRange",
                                          "uAmbient"};
    for (uint32_t i = 0; i < kLocCount; ++i) {
        // GL answers -1 for a uniform the compiler dropped, which is usual here, as each variant
        // leaves out what its key turns off.
        made->mLocations[i] = glGetUniformLocation(name, names[i]);
    }
    // The field is not 0 whenever lighting is on, even with no slot lit.
    made->mLit = Field(key, kKeyLights, 4) != 0;
    if (made->mLit) {
        const char* const lightNames[kLightUniformCount] = {
            "uLightOn",        "uLightType",  "uLightDiffuse",     "uLightAmbient", "uLightPosition",
            "uLightDirection", "uLightRange", "uLightAttenuation", "uLightSpot"};
        // Array elements are looked up one by one: GL does not promise them consecutive locations.
        for (uint32_t i = 0; i < kLightUniformCount; ++i) {
            for (uint32_t slot = 0; slot < KvDeviceLight::kSlotCount; ++slot) {
                const std::string element = std::string(lightNames[i]) + "[" + std::to_string(slot) + "]";
                made->mLights[i][slot] = glGetUniformLocation(name, element.c_str());
            }
        }
    }
    // The samplers' units never change, so they are set once, with the program bound for it.
    GLint previous = 0;
    // Putting the earlier program back keeps GL in step with mBound, which this method does not
    // change.
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(name);
    glUniform1i(glGetUniformLocation(name, "uStage0"), 0);
    glUniform1i(glGetUniformLocation(name, "uStage1"), 1);
    // Cube maps have units apart from the flat textures, so each sampler can keep its unit
    // whichever kind a stage uses.
    glUniform1i(glGetUniformLocation(name, "uCube0"), kCubeUnit0);
    glUniform1i(glGetUniformLocation(name, "uCube1"), kCubeUnit0 + 1);
    glUseProgram(static_cast<GLuint>(previous));
    return made;
}

// Called by each draw after its checks. It selects a program if the state that forms the key has
// changed, then brings that program's uniforms up to date. False means the program for this state
// did not build, and the draw is dropped.
bool KvGLDrawDevice::UseProgram() {
    // The second test covers the first draw, when no program is bound yet.
    if (mProgramStale || !mBound) {
        mProgramStale = false;
        const uint64_t key = ProgramKey();
        const auto found = mPrograms.find(key);
        Program* program = found != mPrograms.end() ? found->second.get() : BuildProgram(key);
        // Changes that cancel out lead back to the same key, and then GL is not asked to switch.
        if (program != mBound) {
            mBound = program;
            glUseProgram(program->mName);
        }
    }
    // A failed program stays as mBound, so further draws end here without a new lookup until the
    // key is marked stale again.
    if (!mBound->mName) {
        return false;
    }
    // The clock is compared first, so a run of draws with no uniform changed costs one comparison
    // each.
    if (mBound->mSentAt != mClock) {
        SendUniforms(*mBound);
        mBound->mSentAt = mClock;
    }
    return true;
}

// Sends the groups whose version differs from the one this program last saw. The program has to be
// in use already, since the glUniform calls act on the current one.
void KvGLDrawDevice::SendUniforms(Program& program) {
    // Asking also marks the group as seen, so each group may be asked about once per call and its
    // value has to be sent right after. Where a location is tested too, the group counts as seen
    // even if the program lacks the uniform, which is fine because it will not gain it later.
    const auto stale = [&](uint32_t group) {
        if (program.mSeen[group] == mVersions[group]) {
            return false;
        }
        program.mSeen[group] = mVersions[group];
        return true;
    };
    const GLint* at = program.mLocations;
    // A row-vector matrix read by GL as its transpose: the column vector times it is the row
    // vector times the matrix.
    for (uint32_t i = 0; i < 3; ++i) {
        // Works because the groups, the locations and mTransforms share the order world, view,
        // projection.
        if (stale(kWorldGroup + i)) {
            glUniformMatrix4fv(at[kLocWorld + i], 1, GL_FALSE, mTransforms[i].m);
        }
    }
    if (stale(kPointSizeGroup)) {
        // Sent without a test of the location: GL ignores location -1.
        glUniform1f(at[kLocPointSize], mPointSize);
    }
    if (stale(kTextureFactorGroup) && at[kLocTextureFactor] >= 0) {
        glUniform4fv(at[kLocTextureFactor], 1, mTextureFactor);
    }
    for (uint32_t stage = 0; stage < 2; ++stage) {
        if (stale(kReflection0Group + stage) && at[kLocReflection0 + stage] >= 0) {
            glUniformMatrix4fv(at[kLocReflection0 + stage], 1, GL_FALSE, mReflection[stage].m);
        }
    }
    if (stale(kAlphaReferenceGroup) && at[kLocAlphaReference] >= 0) {
        glUniform1f(at[kLocAlphaReference], mAlphaReference);
    }
    if (stale(kFogColorGroup) && at[kLocFogColor] >= 0) {
        glUniform3fv(at[kLocFogColor], 1, mFogColor);
    }
    if (stale(kFogRangeGroup) && at[kLocFogRange] >= 0) {
        // Start, end and density travel as one vector: the linear modes read x and y, the
        // exponential ones z.
        glUniform3f(at[kLocFogRange], mFogStart, mFogEnd, mFogDensity);
    }
    // An unlit program has no light uniforms. Their groups stay unseen for it, with no effect, as
    // its key never turns into a lit one.
    if (!program.mLit) {
        return;
    }
    if (stale(kAmbientGroup)) {
        glUniform4fv(at[kLocAmbient], 1, mAmbient);
    }
    if (stale(kLightsOnGroup)) {
        for (uint32_t slot = 0; slot < KvDeviceLight::kSlotCount; ++slot) {
            if (program.mLights[kLightOn][slot] >= 0) {
                glUniform1i(program.mLights[kLightOn][slot], mLightOn[slot] ? 1 : 0);
            }
        }
    }
    for (uint32_t slot = 0; slot < KvDeviceLight::kSlotCount; ++slot) {
        // Slots past the last one lit are not in this program.
        if (!stale(kLight0Group + slot) || program.mLights[kLightType][slot] < 0) {
            continue;
        }
        // Testing the slot's type location stands for the whole slot; if one of the others was
        // dropped, GL ignores its -1.
        const auto loc = [&](LightUniform uniform) { return program.mLights[uniform][slot]; };
        const LightValues& light = mLights[slot];
        glUniform1i(loc(kLightType), light.mType);
        glUniform4fv(loc(kLightDiffuse), 1, light.mDiffuse);
        glUniform4fv(loc(kLightAmbient), 1, light.mAmbient);
        glUniform3fv(loc(kLightPosition), 1, light.mPosition);
        glUniform3fv(loc(kLightDirection), 1, light.mDirection);
        glUniform1f(loc(kLightRange), light.mRange);
        glUniform3fv(loc(kLightAttenuation), 1, light.mAttenuation);
        glUniform3fv(loc(kLightSpot), 1, light.mSpot);
    }
}

// The kind's number is the index: the first three have a matrix here and the rest are ignored.
void KvGLDrawDevice::SetTransform(KvTransformKind kind, const KvMatrix44& matrix) {
    const auto index = static_cast<uint32_t>(kind);
    if (index < 3) {
        mTransforms[index] = matrix;
        Touch(kWorldGroup + index);
    }
}

// The caller measures from the top of the frame and GL from the bottom. In a frame 600 high, a
// viewport at 100 with height 200 starts at 600 - 100 - 200 = 300. The sum is done in 64 signed
// bits, so a viewport reaching below the frame gives a negative start instead of wrapping round.
void KvGLDrawDevice::SetViewport(const KvDeviceViewport& viewport) {
    const int64_t bottom = static_cast<int64_t>(mFrameHeight) - viewport.mY - viewport.mHeight;
    glViewport(static_cast<GLint>(viewport.mX), static_cast<GLint>(bottom),
               static_cast<GLsizei>(viewport.mWidth), static_cast<GLsizei>(viewport.mHeight));
    glDepthRange(viewport.mMinZ, viewport.mMaxZ);
    // Read by SetPointSprites when it is called, so the viewport has to be set first; a later
    // viewport does not rescale a size already stored.
    mViewportHeight = viewport.mHeight;
}

// A size of 0 or less turns sprites off. A world size of 0.5 in a viewport 600 high stores 300,
// and the vertex shader divides by the eye distance: 30 pixels at distance 10, and never less than
// 1.
void KvGLDrawDevice::SetPointSprites(float worldSize) {
    // Sprites shrink with eye distance as one over it, scaled to the viewport's height.
    const float size = worldSize > 0.0f ? worldSize * static_cast<float>(mViewportHeight) : 0.0f;
    // Sprites going on or off changes the key; a new size alone is just a uniform.
    if ((size > 0.0f) != (mPointSize > 0.0f)) {
        Reselect();
    }
    mPointSize = size;
    Touch(kPointSizeGroup);
}

// Points the vertex attributes at a buffer for one vertex kind. An unknown kind, a buffer this
// device did not make or a released one clears the binding, so later draws do nothing instead of
// reading the old buffer with a wrong layout.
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
    // A vertex is position (12 bytes), an optional normal (12), colour (4) and up to two
    // coordinate sets (8 each). With a normal, colour is at 24 and the sets at 28 and 36; without
    // one, at 12, 16 and 24.
    const uint32_t colorOffset = normal ? 24 : 12;
    const auto size = static_cast<GLsizei>(stride);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(kAttribPosition);
    glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, size, ByteOffset(0));
    if (normal) {
        glEnableVertexAttribArray(kAttribNormal);
        glVertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, size, ByteOffset(12));
    } else {
        // The enabled flags stay in the vertex array between calls. Left on, the attribute would
        // go on reading with the previous kind's offset and stride.
        glDisableVertexAttribArray(kAttribNormal);
    }
    // The packed ARGB word is the bytes blue, green, red, alpha.
    glEnableVertexAttribArray(kAttribColor);
    // GL_BGRA as the size makes GL swap red and blue while reading; it is allowed with normalised
    // bytes, hence GL_TRUE, which also maps 255 to 1.0.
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
    // A name without a recorded size is replaced by 0, which DrawIndexed takes as nothing to draw.
    mIndexBuffer = BufferSize(buffer) ? buffer : 0;
    mIndexBytes = 2;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer);
}

void KvGLDrawDevice::BindWideIndices(uint32_t buffer) {
    BindIndices(buffer);
    // Has to follow BindIndices, which sets the width back to 2.
    mIndexBytes = 4;
}

// Draws a list through the bound index buffer after checking that both ranges lie inside their
// buffers; a range that does not fit drops the whole draw. The vertex check trusts the caller's
// minIndex and vertexCount, since the indices themselves are not read.
void KvGLDrawDevice::DrawIndexed(KvPrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t primitiveCount) {
    if (!mVertexBuffer || !mIndexBuffer || primitiveCount == 0) {
        return;
    }
    // Counted in 64 bits, so large counts cannot wrap and slip past the check. Ten triangles from
    // index 6 with 2-byte indices need (6 + 30) * 2 = 72 bytes.
    const uint64_t indices = uint64_t{primitiveCount} * VerticesPer(type);
    if ((uint64_t{startIndex} + indices) * mIndexBytes > BufferSize(mIndexBuffer) ||
        (uint64_t{minIndex} + vertexCount) * mVertexStride > BufferSize(mVertexBuffer)) {
        return;
    }
    // Comes after the checks, so a rejected draw neither compiles a program nor sends uniforms.
    if (!UseProgram()) {
        return;
    }
    // The offset fits in 32 bits, because the check above has kept it within the buffer's size.
    // The base vertex is 0: indices count from the start of the vertex buffer, not from minIndex.
    glDrawElementsBaseVertex(Mode(type), static_cast<GLsizei>(indices),
                             mIndexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             ByteOffset(startIndex * mIndexBytes), 0);
}

void KvGLDrawDevice::Draw(KvPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    if (!mVertexBuffer || primitiveCount == 0) {
        return;
    }
    const uint64_t vertices = uint64_t{primitiveCount} * VerticesPer(type);
    // Two triangles from vertex 4 with a stride of 24 need (4 + 6) * 24 = 240 bytes.
    if ((uint64_t{startVertex} + vertices) * mVertexStride > BufferSize(mVertexBuffer)) {
        return;
    }
    if (!UseProgram()) {
        return;
    }
    glDrawArrays(Mode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(vertices));
}

// Makes a buffer and records its size, which the checks in the draws, the binds and UpdateBuffer
// depend on. Null bytes give storage with undefined contents, to be filled by UpdateBuffer. 0 is
// returned for an empty request or when GL gives no name.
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
    // The table is indexed by GL name and grows to fit: name 5 needs six entries. The gaps hold 0,
    // which means not made here.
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

// Same as the two above, but with the hint that the contents will be rewritten often.
uint32_t KvGLDrawDevice::CreateDynamicBuffer(bool indices, const void* bytes, uint32_t size) {
    return MakeBuffer(indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, bytes, size, true);
}

// Writes into an existing buffer and never enlarges it. A released or unknown name has size 0, so
// writing any bytes to it is refused; the sum is done in 64 bits so that it cannot wrap.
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

// A second release finds size 0 and returns. That matters because GL may hand the same name out
// again after deletion.
void KvGLDrawDevice::ReleaseBuffer(uint32_t buffer) {
    if (BufferSize(buffer) == 0) {
        return;
    }
    mBufferSizes[buffer] = 0;
    // A released buffer that is still bound is forgotten too, so that draws stop until another is
    // bound and MakeBuffer does not bind the deleted name again.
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

// 0 stands for unknown, released and the name 0 alike; callers use it as the test of whether a
// buffer is alive.
uint32_t KvGLDrawDevice::BufferSize(uint32_t buffer) const {
    return buffer < mBufferSizes.size() ? mBufferSizes[buffer] : 0;
}

void KvGLDrawDevice::SetStages(uint32_t stagesUsed, const KvStageTexture textured[2],
                               const int32_t texCoordSets[2]) {
    const auto kind = [&](uint32_t stage) {
        // A stage at or beyond stagesUsed counts as untextured whatever the caller's array says:
        // with stagesUsed at 1, stage 1 gives 0.
        return stagesUsed > stage ? static_cast<int32_t>(textured[stage]) : 0;
    };
    // Sets other than 1 and -1 read set 0, as the vertex has no more.
    const auto set = [&](uint32_t stage) {
        return texCoordSets[stage] == 1 || texCoordSets[stage] == -1 ? texCoordSets[stage] : 0;
    };
    // Compared after folding, so a difference in an unused stage neither reports a change nor
    // reselects.
    if (kind(0) != mSentTextured[0] || kind(1) != mSentTextured[1]) {
        mSentTextured[0] = kind(0);
        mSentTextured[1] = kind(1);
        Sent("StageTextures ", kind(0), " ", kind(1));
        Reselect();
    }
    if (set(0) != mSentSets[0] || set(1) != mSentSets[1]) {
        mSentSets[0] = set(0);
        mSentSets[1] = set(1);
        Sent("TexCoordSets ", set(0), " ", set(1));
        Reselect();
    }
}

// The material state's, the applier's and the fog's inputs of the shader.

void KvGLDrawDevice::SetCombiners(const KvGLStageCombiner stages[2]) {
    Sent("Combiners ", stages[0].mColor[0], " ", stages[0].mColor[1], " ", stages[0].mColor[2], " ",
         stages[0].mAlpha[0], " ", stages[0].mAlpha[1], " ", stages[0].mAlpha[2], " | ", stages[1].mColor[0],
         " ", stages[1].mColor[1], " ", stages[1].mColor[2], " ", stages[1].mAlpha[0], " ",
         stages[1].mAlpha[1], " ", stages[1].mAlpha[2]);
    // The combiners are compiled into the program, so a change means a new key rather than a new
    // uniform; setting the same ones again costs no lookup.
    if (!(stages[0] == mCombiners[0]) || !(stages[1] == mCombiners[1])) {
        mCombiners[0] = stages[0];
        mCombiners[1] = stages[1];
        Reselect();
    }
}

namespace {

// Takes one byte of the packed word and scales it to 0 to 1: with shift 8, 0xFF336699 gives 0x66,
// which is 102 / 255 = 0.4.
float Channel(uint32_t argb, int shift) {
    return static_cast<float>((argb >> shift) & 0xFF) / 255.0f;
}

} // namespace

void KvGLDrawDevice::SetTextureFactor(uint32_t argb) {
    Sent("TextureFactor ", argb);
    // The packed word is alpha, red, green, blue from the top, while the shader wants red first
    // and alpha last, hence shifts 16, 8, 0 and 24.
    mTextureFactor[0] = Channel(argb, 16);
    mTextureFactor[1] = Channel(argb, 8);
    mTextureFactor[2] = Channel(argb, 0);
    mTextureFactor[3] = Channel(argb, 24);
    Touch(kTextureFactorGroup);
}

void KvGLDrawDevice::SetReflectionTransform(uint32_t stage, const KvMatrix44& matrix) {
    Sent("ReflectionTransform ", stage);
    // There are two stages; a higher one is ignored.
    if (stage < 2) {
        mReflection[stage] = matrix;
        Touch(kReflection0Group + stage);
    }
}

void KvGLDrawDevice::SetAlphaTestEnable(bool on) {
    Sent("AlphaTestEnable ", on ? 1 : 0);
    if (on != mAlphaTest) {
        mAlphaTest = on;
        Reselect();
    }
}

void KvGLDrawDevice::SetAlphaFunction(uint32_t function) {
    Sent("AlphaFunction ", function);
    if (function != mAlphaFunction) {
        // Kept as given; ProgramKey folds values outside 1 to 7 into 8, and leaves the function
        // out while the test is off.
        mAlphaFunction = function;
        Reselect();
    }
}

void KvGLDrawDevice::SetAlphaReference(uint32_t reference) {
    Sent("AlphaReference ", reference);
    // Kept on the 0 to 255 scale because the shader rounds its alpha to a whole byte before
    // comparing: an alpha of 0.5 becomes floor(127.5 + 0.5) = 128 and meets a reference of 128
    // exactly. That makes the equal and not-equal functions usable.
    mAlphaReference = static_cast<float>(reference & 0xFF);
    Touch(kAlphaReferenceGroup);
}

void KvGLDrawDevice::SetFogMode(uint32_t mode) {
    Sent("FogMode ", mode);
    if (mode != mFogMode) {
        // Kept as given, like the alpha function; ProgramKey turns modes above 4 into 3.
        mFogMode = mode;
        Reselect();
    }
}

void KvGLDrawDevice::SetFogColor(uint32_t argb) {
    Sent("FogColor ", argb);
    // The alpha byte is dropped: fog blends the colour and leaves the fragment's alpha alone.
    mFogColor[0] = Channel(argb, 16);
    mFogColor[1] = Channel(argb, 8);
    mFogColor[2] = Channel(argb, 0);
    Touch(kFogColorGroup);
}

void KvGLDrawDevice::SetFogDensity(float density) {
    Sent("FogDensity ", density);
    mFogDensity = density;
    // Density shares a group with start and end, as the three go to the shader in one vector;
    // setting any of them sends all three.
    Touch(kFogRangeGroup);
}

void KvGLDrawDevice::SetFogRange(float start, float end) {
    Sent("FogRange ", start, " ", end);
    mFogStart = start;
    mFogEnd = end;
    Touch(kFogRangeGroup);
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
    // Codes count from 1 and the table from 0, so code 5 picks entry 4, GL_SRC_ALPHA.
    return code >= 1 && code <= 11 ? kFactors[code - 1] : 0;
}

bool IsCompare(uint32_t function) {
    // The eight comparison codes, 1 never to 8 always.
    return function >= 1 && function <= 8;
}

// Sets a cache; false when it held the value already.
bool Changed(uint32_t& cache, uint32_t value) {
    // The new value is stored before the caller has tested its range. An invalid one is therefore
    // remembered but not sent, and the next valid value counts as a change and goes to GL.
    if (cache == value) {
        return false;
    }
    cache = value;
    return true;
}

} // namespace

// Keeps the pointer without owning it, so the device has to outlive the applier.
KvGLStateApplier::KvGLStateApplier(KvGLDrawDevice* device) : mDevice(device) {
    Initialize();
}

// Forgets what GL was last told, so the next call of each Apply method sends its state again. That
// is needed whenever something else may have changed GL behind the caches; no GL call is made
// here.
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
    // The on/off switch is sent on each call and not cached, unlike fill, cull and depth.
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

// While the test is off, function and reference are not passed on, so the device keeps the last
// ones. When it is on, an invalid function is skipped in the same way.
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
    // Codes 1 to 3 are points, lines and filled. Changed comes first so that the cache follows an
    // invalid code as well.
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
    // The device declares clockwise faces to be the front. Mode 2 therefore drops clockwise faces
    // and mode 3 counter-clockwise ones; changing glFrontFace would swap the two.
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
    // Enable and write take 0 or 1 here; another value is remembered but GL is left as it was.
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
        // GL numbers its eight comparisons consecutively from GL_NEVER in the same order as the
        // codes, so 4 gives GL_NEVER + 3, which is GL_LEQUAL.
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
            // Negative units move the face towards the viewer: a bias of 2 gives -2. The slope
            // factor is 0, so the shift does not depend on the face's angle.
            glPolygonOffset(0.0f, -static_cast<float>(bias));
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    }
}

// Nothing has to be sent: the shader's LitColor takes the vertex colour as the material.
void KvGLStateApplier::ApplyMaterial(const KvMaterialColors& material) {
    (void)material;
}

namespace {

// Components are on a 0 to 255 scale, not 0 to 1: 127.6 rounds to 128. The negated test also turns
// a NaN into 0, which a plain <= 0 would let through to the cast, where its result is undefined.
uint32_t FogByte(float component) {
    if (!(component > 0.0f)) {
        return 0;
    }
    return component >= 255.0f ? 255u : static_cast<uint32_t>(component + 0.5f);
}

} // namespace

void KvGLFogState::Set(uint32_t mode, float red, float green, float blue, float start, float end,
                       float density) {
    // The base class's version stores the mode without sending it. Calling this class's own would
    // send the old start and end first; SendMode at the end sends mode and range once all values
    // are in.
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
    // The range goes out with the mode, so a range stored while fog was off reaches the device
    // when it comes on.
    SendMode();
}

void KvGLFogState::SetRed(float red) {
    mRed = red;
    // The device takes the colour as one packed word, so changing one component sends all three
    // again.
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
    // Alpha is set to full to complete the word; SetFogColor does not read it.
    mDevice->SetFogColor(0xFF000000u | FogByte(mRed) << 16 | FogByte(mGreen) << 8 | FogByte(mBlue));
}

// Modes 1 to 3 by depth, 4 and 5 by distance; a mode above 5 sends nothing.
void KvGLFogState::SendMode() {
    if (mMode > 5) {
        return;
    }
    // Mode 5 is sent as 4, the shader's linear fog by distance. Mode 0 switches fog off and leaves
    // the device's range alone.
    mDevice->SetFogMode(mMode >= 4 ? 4 : mMode);
    if (mMode != 0) {
        mDevice->SetFogRange(mStart, mEnd);
    }
}

// The fixed-function lighting's inputs.
void KvGLDrawDevice::SetLighting(bool on) {
    // Lighting is compiled in, so switching it selects another program; the light values
    // themselves stay stored while it is off.
    if (on != mLighting) {
        mLighting = on;
        Reselect();
    }
}

// Ambient light multiplies the material colour in the shader, and its alpha goes unused there
// because LitColor keeps the material's.
void KvGLDrawDevice::SetAmbient(uint32_t argb) {
    mAmbient[0] = Channel(argb, 16);
    mAmbient[1] = Channel(argb, 8);
    mAmbient[2] = Channel(argb, 0);
    mAmbient[3] = Channel(argb, 24);
    Touch(kAmbientGroup);
}

void KvGLDrawDevice::LightEnable(uint32_t slot, bool on) {
    if (slot < KvDeviceLight::kSlotCount) {
        // With lighting off the key holds no slots, so no reselection is needed; SetLighting
        // reselects when it comes on and the slots are counted then. If the last lit slot stays
        // the same, the key does too and no new program is built.
        if (on != mLightOn[slot]) {
            mLightOn[slot] = on;
            // Only the last slot lit chooses the program; the others are read as uniforms.
            if (mLighting) {
                Reselect();
            }
        }
        Touch(kLightsOnGroup);
    }
}

// Stores one light in the form the shader reads, whether or not the slot is on, so that
// LightEnable has just a flag to change. A slot beyond the last is ignored.
void KvGLDrawDevice::SetLight(uint32_t slot, const KvDeviceLight& light) {
    if (slot >= KvDeviceLight::kSlotCount) {
        return;
    }
    LightValues& values = mLights[slot];
    // The half-angle cosines are taken here once rather than at each vertex, and the shader
    // compares them with the cosine towards the vertex. The angles are in radians: a mTheta of
    // 1.047 (60 degrees) stores cos(30 degrees), about 0.866. Larger angles have smaller cosines,
    // so the outer cone's value is the lower one.
    values = LightValues{static_cast<int32_t>(light.mType),
                         {light.mDiffuse.r, light.mDiffuse.g, light.mDiffuse.b, light.mDiffuse.a},
                         {light.mAmbient.r, light.mAmbient.g, light.mAmbient.b, light.mAmbient.a},
                         {light.mPosition.x, light.mPosition.y, light.mPosition.z},
                         {light.mDirection.x, light.mDirection.y, light.mDirection.z},
                         light.mRange,
                         {light.mAttenuation0, light.mAttenuation1, light.mAttenuation2},
                         {std::cos(light.mTheta / 2.0f), std::cos(light.mPhi / 2.0f), light.mFalloff}};
    Touch(kLight0Group + slot);
}
