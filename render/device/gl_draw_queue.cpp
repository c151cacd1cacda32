/*
 * Turns a queue of pass records into texture stage set-ups for the GL draw device. Surfaces,
 * coordinate sets, filters and address modes are set per stage; CommitStages then reads the
 * operation of the current record and the next one, works out two combiners, binds the textures
 * and hands the result to the device. A key of the last set-up lets repeated passes skip the
 * combiner work. BeginPass separately picks how the pass blends with the frame. The constructor
 * creates the samplers and needs a current GL context, and a surface given to a stage must stay
 * alive until the stage is bound.
 */
#include "render/device/gl_draw_queue.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "render/device/gl_draw_device.h"
#include "render/renderer/view_state.h"
#include "render/surfaces/surface.h"

namespace {

using KvCombiner = KvGLStageCombiner;
using Part = int32_t[3];

constexpr int32_t kTex = KvCombiner::kTexture;
constexpr int32_t kDiffuse = KvCombiner::kDiffuse;
constexpr int32_t kCurrent = KvCombiner::kCurrent;
constexpr int32_t kFactor = KvCombiner::kFactor;

// An operation with both arguments, or with the one it names: the other keeps its value.
void Both(Part& part, int32_t operation, int32_t first, int32_t second) {
    part[0] = operation;
    part[1] = first;
    part[2] = second;
}

// With a select operation the argument left alone is not read, so a value kept from an earlier
// set-up does no harm there.
void First(Part& part, int32_t operation, int32_t first) {
    part[0] = operation;
    part[1] = first;
}

void Second(Part& part, int32_t operation, int32_t second) {
    part[0] = operation;
    part[2] = second;
}

// Only the operations change. A colour operation that is off ends the chain, so switching off the
// first stage also silences the second, whatever that one still holds.
void Off(KvCombiner& stage) {
    stage.mColor[0] = KvCombiner::kOff;
    stage.mAlpha[0] = KvCombiner::kOff;
}

// The eight combine modes of a stage over `other`: the diffuse colour on the first stage, what
// the stage before made on the second.
void Mode(KvCombiner& stage, uint32_t mode, int32_t other) {
    // Neighbouring modes often differ in alpha alone: 3 and 4 both multiply the colours, but 3
    // passes on the alpha of `other` while 4 multiplies the alphas too. Modes 6 and 7 scale only
    // the colour: for 6, texture 0.5 over 0.8 gives 0.5 * 0.8 * 2 = 0.8, with alpha a plain
    // product.
    switch (mode) {
    case 0:
        First(stage.mColor, KvCombiner::kSelectArg1, kTex);
        Second(stage.mAlpha, KvCombiner::kSelectArg2, other);
        break;
    case 1:
        First(stage.mColor, KvCombiner::kSelectArg1, kTex);
        First(stage.mAlpha, KvCombiner::kSelectArg1, kTex);
        break;
    case 2:
        Both(stage.mColor, KvCombiner::kAdd, kTex, other);
        Second(stage.mAlpha, KvCombiner::kSelectArg2, other);
        break;
    case 3:
        Both(stage.mColor, KvCombiner::kModulate, kTex, other);
        Second(stage.mAlpha, KvCombiner::kSelectArg2, other);
        break;
    case 4:
        Both(stage.mColor, KvCombiner::kModulate, kTex, other);
        Both(stage.mAlpha, KvCombiner::kModulate, kTex, other);
        break;
    case 5:
        Both(stage.mColor, KvCombiner::kBlendTextureAlpha, kTex, other);
        Second(stage.mAlpha, KvCombiner::kSelectArg2, other);
        break;
    case 6:
        Both(stage.mColor, KvCombiner::kModulate2x, kTex, other);
        Both(stage.mAlpha, KvCombiner::kModulate, kTex, other);
        break;
    case 7:
        Both(stage.mColor, KvCombiner::kModulate4x, kTex, other);
        Both(stage.mAlpha, KvCombiner::kModulate, kTex, other);
        break;
    // A mode above 7 leaves the stage as it was, including the case where there is no second
    // record to read a mode from.
    default:
        break;
    }
}

// The texture times the factor colour, the product doubled for 14 and quadrupled for 15.
void FactorColor(KvCombiner& stage, uint32_t operation) {
    const int32_t product = operation == 14   ? KvCombiner::kModulate2x
                            : operation == 15 ? KvCombiner::kModulate4x
                                              : KvCombiner::kModulate;
    Both(stage.mColor, product, kTex, kFactor);
}

// A first pass on one stage adds the diffuse colour to the texture.
void FirstPassOneStage(KvCombiner (&stages)[2], uint32_t operation) {
    // Codes 0 to 5 all give the same result here: texture plus diffuse, with the diffuse alpha, in
    // a single combiner.
    if (operation <= 5) {
        Both(stages[0].mColor, KvCombiner::kAdd, kTex, kDiffuse);
        Second(stages[0].mAlpha, KvCombiner::kSelectArg2, kDiffuse);
        Off(stages[1]);
        return;
    }
    if (operation < 8 || operation > 15) {
        return;
    }
    // The sum needs a second combiner, which reads no texture and so works with just one bound.
    // Texture 0.5, factor 0.6 and diffuse 0.2 give 0.5 * 0.6 = 0.3 in the first stage and 0.3 +
    // 0.2 = 0.5 in the second.
    FactorColor(stages[0], operation);
    if (operation == 8 || operation == 10 || operation == 11) {
        Second(stages[0].mAlpha, KvCombiner::kSelectArg2, kFactor);
    } else {
        Both(stages[0].mAlpha, KvCombiner::kModulate, kTex, kFactor);
    }
    Both(stages[1].mColor, KvCombiner::kAdd, kCurrent, kDiffuse);
    Second(stages[1].mAlpha, KvCombiner::kSelectArg2, kDiffuse);
}

// A lit pass on one stage: the texture over the diffuse colour, or times the factor and then
// the diffuse colour.
void LitOneStage(KvCombiner (&stages)[2], uint32_t operation) {
    // Codes 0 to 7 fit in one combiner, so the second is switched off in case an earlier pass left
    // it on. From 8 up the factor colour takes the first stage and the diffuse colour has to wait
    // for the second.
    if (operation <= 7) {
        Mode(stages[0], operation, kDiffuse);
        Off(stages[1]);
        return;
    }
    if (operation > 15) {
        return;
    }
    FactorColor(stages[0], operation);
    if (operation == 9 || operation == 12 || operation == 13) {
        Both(stages[0].mAlpha, KvCombiner::kModulate, kTex, kFactor);
    } else {
        Second(stages[0].mAlpha, KvCombiner::kModulate4x, kFactor);
    }
    KvCombiner& next = stages[1];
    switch (operation) {
    case 8:
        First(next.mColor, KvCombiner::kSelectArg1, kCurrent);
        Second(next.mAlpha, KvCombiner::kSelectArg2, kDiffuse);
        break;
    case 9:
        // Code 9 hands on both results of the first stage unchanged, so the diffuse colour plays
        // no part in it.
        First(next.mColor, KvCombiner::kSelectArg1, kCurrent);
        First(next.mAlpha, KvCombiner::kSelectArg1, kCurrent);
        break;
    case 10:
        Both(next.mColor, KvCombiner::kAdd, kCurrent, kDiffuse);
        Second(next.mAlpha, KvCombiner::kSelectArg2, kDiffuse);
        break;
    case 11:
        Both(next.mColor, KvCombiner::kModulate, kCurrent, kDiffuse);
        Second(next.mAlpha, KvCombiner::kSelectArg2, kDiffuse);
        break;
    case 12:
    case 13:
        Both(next.mColor, KvCombiner::kModulate, kCurrent, kDiffuse);
        Both(next.mAlpha, KvCombiner::kModulate, kCurrent, kDiffuse);
        break;
    default: {
        // Only 14 and 15 get here. The scale is applied again on top of the one in FactorColor:
        // for 14, texture, factor and diffuse all at 0.5 give 0.5 * 0.5 * 2 = 0.5, then 0.5 * 0.5
        // * 2 = 0.5.
        const int32_t product = operation == 14 ? KvCombiner::kModulate2x : KvCombiner::kModulate4x;
        Both(next.mColor, product, kCurrent, kDiffuse);
        Second(next.mAlpha, KvCombiner::kSelectArg2, kDiffuse);
        break;
    }
    }
}

// A pass without the diffuse colour: the texture alone, or times the factor colour.
void PlainStage(KvCombiner& stage, uint32_t operation) {
    switch (operation) {
    case 0:
    case 2:
    case 3:
        First(stage.mColor, KvCombiner::kSelectArg1, kTex);
        Second(stage.mAlpha, KvCombiner::kSelectArg2, kFactor);
        break;
    case 1:
    case 4:
    case 5:
        First(stage.mColor, KvCombiner::kSelectArg1, kTex);
        First(stage.mAlpha, KvCombiner::kSelectArg1, kTex);
        break;
    case 6:
    case 7:
        // These two codes do read the diffuse colour, as the doubled and quadrupled products of
        // Mode.
        Mode(stage, operation, kDiffuse);
        break;
    case 8:
    case 10:
    case 11:
        FactorColor(stage, operation);
        Second(stage.mAlpha, KvCombiner::kModulate4x, kFactor);
        break;
    default:
        // Reached by 9 and 12 to 15. A code above 15, such as that of a record past the end,
        // changes nothing.
        if (operation <= 15) {
            FactorColor(stage, operation);
            Both(stage.mAlpha, KvCombiner::kModulate, kTex, kFactor);
        }
        break;
    }
}

} // namespace

// `device` must not be null, since Initialize calls it; `view` may be. The samplers have to exist
// before Initialize runs, because it sets their mip bias.
KvGLDrawQueue::KvGLDrawQueue(KvGLDrawDevice* device, const KvViewState* view) : mDevice(device), mView(view) {
    GLuint samplers[kMaxStages] = {};
    glGenSamplers(kMaxStages, samplers);
    for (uint32_t stage = 0; stage < kMaxStages; ++stage) {
        mSamplers[stage] = samplers[stage];
        // What a stage does before anything selects: wrapped, point-filtered, no mip maps.
        glSamplerParameteri(samplers[stage], GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(samplers[stage], GL_TEXTURE_WRAP_T, GL_REPEAT);
        glSamplerParameteri(samplers[stage], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(samplers[stage], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // One sampler serves both units of a stage, the flat one (0 or 1) and the cube one (2 or
        // 3), so a filter or address change holds for whichever kind of texture is bound. A bound
        // sampler overrides the parameters stored in the texture itself.
        glBindSampler(stage, samplers[stage]);
        glBindSampler(KvGLDrawDevice::kCubeUnit0 + stage, samplers[stage]);
    }
    Initialize();
}

KvGLDrawQueue::~KvGLDrawQueue() {
    for (uint32_t stage = 0; stage < kMaxStages; ++stage) {
        // With sampler 0 a unit goes back to the parameters of its texture, so later users of
        // these units are not left with the queue's filters.
        glBindSampler(stage, 0);
        glBindSampler(KvGLDrawDevice::kCubeUnit0 + stage, 0);
    }
    const GLuint samplers[kMaxStages] = {mSamplers[0], mSamplers[1]};
    glDeleteSamplers(kMaxStages, samplers);
}

void KvGLDrawQueue::Initialize() {
    KvMaterialState::ResetStages();
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // The check for a positive count keeps a negative answer from turning into a huge unsigned
    // number. A driver reporting 16 units still gives no more than kMaxStages.
    const uint32_t stages = std::min<uint32_t>(units > 0 ? static_cast<uint32_t>(units) : 0, kMaxStages);
    mMaxBlendStages = stages;
    mMaxSimultaneousTextures = stages;
    // White makes the factor neutral: texture 0.5 times 1.0 stays 0.5 until another factor is set.
    mDevice->SetTextureFactor(0xFFFFFFFFu);
    mTexCoordSets[0] = 0;
    mTexCoordSets[1] = 1;
    for (KvGLStageCombiner& combiner : mCombiners) {
        combiner = KvGLStageCombiner();
    }
    // Needs mMaxSimultaneousTextures from above, which limits the stages it unbinds. The mip bias
    // below has the same limit and sends again the value already held.
    ResetDeviceStages();
    SetMipLodBias(mMipLodBias);
}

void KvGLDrawQueue::ResetDeviceStages() {
    mSetup = SetupKey();
    for (uint32_t stage = 0; stage < kMaxStages; ++stage) {
        mStageSurface[stage] = nullptr;
        mBoundSurface[stage] = nullptr;
        mBoundTexture[stage] = 0;
        if (stage < mMaxSimultaneousTextures) {
            // Forced, because the lines above have just made the cached binding equal to the empty
            // stage. A normal call would see no change and leave the old texture bound in GL.
            BindStage(stage, true);
            Off(mCombiners[stage]);
        }
    }
    SendCombiners();
    mDevice->SetStages(0, mTextured, mTexCoordSets);
}

void KvGLDrawQueue::SetMipLodBias(float bias) {
    mMipLodBias = bias;
    for (uint32_t stage = 0; stage < mMaxSimultaneousTextures; ++stage) {
        glSamplerParameterf(mSamplers[stage], GL_TEXTURE_LOD_BIAS, bias);
    }
}

// Only records the pointer. GL sees it when BindStage next runs for this stage, and the surface is
// read at that point.
void KvGLDrawQueue::SetStageTexture(uint32_t stage, KvSurface* surface) {
    if (stage < kMaxStages) {
        mStageSurface[stage] = surface;
    }
}

// An index past the last record is allowed: CommitStages asks for i + 1 without checking that a
// second record exists.
uint32_t KvGLDrawQueue::OperationOf(uint32_t record) const {
    return record < mPasses.GetCount() ? mPasses[record].mOperation : kNoOperation;
}

// Returns true when the set-up differs from the last one, and stores it at once. The caller must
// then build the combiners, as a second call with the same values returns false.
bool KvGLDrawQueue::Key(uint8_t firstPass, uint8_t lit, uint32_t stages, uint32_t operation0,
                        uint32_t operation1) {
    SetupKey key;
    key.mFirstPass = firstPass;
    key.mLit = lit;
    key.mStages = stages;
    key.mOperations[0] = operation0;
    key.mOperations[1] = operation1;
    if (key == mSetup) {
        return false;
    }
    mSetup = key;
    return true;
}

void KvGLDrawQueue::CommitStages(uint32_t stagesUsed) {
    if (stagesUsed > 2) {
        return;
    }
    const uint32_t i = mPasses.mFirstRecord;
    const uint32_t a = mPassCounts[kPassCountA];
    const uint32_t b = mPassCounts[kPassCountB];
    const uint32_t d = mPassCounts[kPassCountD];
    const uint32_t x = mPassCounts[4];
    // The range check comes first, so an empty queue counts as unlit instead of reading a record
    // that is not there.
    const bool lit = i < mPasses.GetCount() && mPasses[i].mFlag2 != 0;
    uint32_t op = OperationOf(i);
    bool program = false;
    if (stagesUsed == 0) {
        // Only the change from a set-up with stages needs work. Switching off the first stage is
        // enough to end the chain.
        if (mSetup.mStages != 0) {
            mSetup = SetupKey();
            mSetup.mLit = 1;
            Off(mCombiners[0]);
            program = true;
        }
    } else if (stagesUsed == 1) {
        if (i == 0 && mAddsDiffuse) {
            if (Key(1, 0, 1, op, kNoOperation)) {
                FirstPassOneStage(mCombiners, op);
                // Codes 6 and 7 set nothing; the set-up is still the cached one.
                program = op <= 5 || (op >= 8 && op <= 15);
            }
        } else if (i >= a + b + d + x && mColorModulation && lit) {
            // Sent every time: nothing in it is keyed.
            Key(0, 1, 1, op, kNoOperation);
            // The key stored just before still matters to the passes that follow: it is marked
            // lit, so a plain pass with the same operation, say 4 after 4, does not match it and
            // rebuilds its combiners.
            LitOneStage(mCombiners, op);
            program = op <= 15;
        } else if (Key(0, 0, 1, op, kNoOperation)) {
            if (op <= 15) {
                PlainStage(mCombiners[0], op);
                // A lit, adding or two-stage pass may have left the second stage on, and it would
                // otherwise run on top of this one.
                Off(mCombiners[1]);
                program = true;
            }
        }
    } else {
        const uint32_t s = a + b + x;
        uint32_t op2 = OperationOf(i + 1);
        // 4 adds the diffuse colour in the first stage, 5 combines the first texture with it, and
        // 6 uses the first texture without the diffuse set-up. The tests below run in that order,
        // so adding wins when several hold.
        int setup = 6;
        if (i == 0 && mAddsDiffuse) {
            setup = 4;
        } else if (i == 0 && mColorModulation && s == 1) {
            // A single counted pass under the diffuse colour is drawn as texture times diffuse.
            mPasses[0].mOperation = 3;
            // The record itself was changed too, so later reads of it, such as the blend choice in
            // BeginPass, also see 3.
            op = 3;
            setup = 5;
        } else if ((i == s || i + 1 == s) && mColorModulation) {
            // True when either record of the pair is number `s`. With a = 1, b = 1 and x = 0, s is
            // 2, so pairs starting at 1 or 2 match. Writing i + 1 == s avoids the wrap that s - 1
            // would have at zero.
            setup = 5;
        }
        if (Key(setup == 4 ? 1 : 0, setup == 5 ? 1 : 0, 2, op, op2)) {
            KvGLStageCombiner& first = mCombiners[0];
            if (setup == 4) {
                Both(first.mColor, KvCombiner::kAdd, kTex, kDiffuse);
                Second(first.mAlpha, KvCombiner::kSelectArg2, kDiffuse);
            } else if (setup == 5) {
                // Mode 0 would take its alpha from the diffuse colour; here it comes from the
                // factor.
                if (op == 0) {
                    First(first.mColor, KvCombiner::kSelectArg1, kTex);
                    Second(first.mAlpha, KvCombiner::kSelectArg2, kFactor);
                } else {
                    Mode(first, op, kDiffuse);
                }
            } else {
                PlainStage(first, op);
            }
            // The second texture goes over the result of the first stage. With both operations 3,
            // textures 0.5 and 0.5 and diffuse 0.8 give 0.5 * 0.8 = 0.4, then 0.4 * 0.5 = 0.2.
            Mode(mCombiners[1], op2, kCurrent);
            program = true;
        }
    }
    if (program) {
        SendCombiners();
    }
    // Textures are not part of the key, so this runs even when the combiners were kept; BindStage
    // drops the bindings that did not change.
    if (mStagesUsed == 1 || mStagesUsed == 2) {
        for (uint32_t stage = 0; stage < mStagesUsed; ++stage) {
            BindStage(stage);
        }
    }
    // Has to follow the binding, which refreshes mTextured.
    mDevice->SetStages(stagesUsed, mTextured, mTexCoordSets);
}

void KvGLDrawQueue::SendCombiners() {
    mDevice->SetCombiners(mCombiners);
}

void KvGLDrawQueue::BindStage(uint32_t stage, bool always) {
    KvSurface* surface = mStageSurface[stage];
    const GLuint texture = surface ? surface->mDeviceTexture : 0;
    // The texture name is compared as well as the surface, because the same surface can come to
    // hold another GL texture.
    if (!always && surface == mBoundSurface[stage] && texture == mBoundTexture[stage]) {
        return;
    }
    mBoundSurface[stage] = surface;
    mBoundTexture[stage] = texture;
    // A null surface always gives texture 0, so the first test also guards the pointer.
    const bool cube = texture != 0 && surface->mCubeMap;
    mDevice->Sent("Texture ", stage, " ", texture);
    glActiveTexture(GL_TEXTURE0 + stage);
    // The unit of the other kind is cleared, so a stage that goes from flat to cube does not keep
    // its old flat texture bound.
    glBindTexture(GL_TEXTURE_2D, cube ? 0 : texture);
    glActiveTexture(GL_TEXTURE0 + KvGLDrawDevice::kCubeUnit0 + stage);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube ? texture : 0);
    // Unit 0 is left active, so code that binds a texture without choosing a unit does not land on
    // a cube unit.
    glActiveTexture(GL_TEXTURE0);
    mTextured[stage] =
        texture == 0 ? KvStageTexture::None : (cube ? KvStageTexture::Cube : KvStageTexture::Flat);
}

void KvGLDrawQueue::BeginPass() {
    glEnable(GL_BLEND);
    const uint32_t i = mPasses.mFirstRecord;
    const uint32_t s = mPassCounts[kPassCountA] + mPassCounts[kPassCountB] + mPassCounts[4];
    // The starting pair multiplies the pass into the frame: a pass colour of 0.5 over 0.8 leaves
    // 0.4. It stays for record number `s` and for a queue of one record, whatever their operation.
    GLenum source = GL_DST_COLOR;
    GLenum destination = GL_ZERO;
    if (i != s && mPasses.GetCount() != 1) {
        switch (OperationOf(i)) {
        case 0:
        case 1:
        case 8:
        case 9:
            // With the destination still GL_ZERO this replaces the frame, although blending is
            // switched on.
            source = GL_ONE;
            break;
        case 2:
        case 10:
            source = GL_ONE;
            destination = GL_ONE;
            break;
        case 3:
        case 4:
        case 6:
        case 7:
        case 11:
        case 12:
            break;
        case 5:
        case 13:
            source = GL_SRC_ALPHA;
            destination = GL_ONE_MINUS_SRC_ALPHA;
            break;
        default:
            // Codes 14, 15 and a missing record switch blending on but keep the blend function set
            // last.
            mDevice->Sent("PassBlend on");
            return;
        }
    }
    mDevice->Sent("PassBlend ", source, " ", destination);
    glBlendFunc(source, destination);
}

void KvGLDrawQueue::SetStageTexcoordIndex(uint32_t stage, int32_t index) {
    if (stage >= kMaxStages) {
        return;
    }
    mTexCoordSets[stage] = index;
    if (index == -1) {
        // The camera matrix is read at this moment. After the camera moves, this method has to be
        // called again for the stage to follow it.
        mDevice->SetReflectionTransform(stage, mView ? mView->mCameraMatrix : KvMatrix44());
    }
}

void KvGLDrawQueue::SetStageFilter(uint32_t stage, uint32_t value) {
    struct Filter {
        GLint mMag;
        GLint mMin;
    };
    // The row number is the filter code, so the order is fixed and the limit of 5 below must match
    // the last row. Only the minifying filter names mip maps, since GL does not use them when
    // magnifying.
    static const Filter kFilters[] = {
        {GL_NEAREST, GL_NEAREST},
        {GL_LINEAR, GL_LINEAR},
        {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
        {GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
        {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
        {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
    };
    if (stage >= kMaxStages || value > 5) {
        return;
    }
    mDevice->Sent("Filter ", stage, " ", value);
    glSamplerParameteri(mSamplers[stage], GL_TEXTURE_MAG_FILTER, kFilters[value].mMag);
    glSamplerParameteri(mSamplers[stage], GL_TEXTURE_MIN_FILTER, kFilters[value].mMin);
}

void KvGLDrawQueue::SetStageAddressMode(uint32_t stage, uint32_t value) {
    if (stage >= kMaxStages || value > 3) {
        return;
    }
    mDevice->Sent("Address ", stage, " ", value);
    // Code 0 repeats both ways, 1 clamps only v, 2 clamps only u, and 3 clamps both.
    const GLint u = value >= 2 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    const GLint v = value == 1 || value == 3 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glSamplerParameteri(mSamplers[stage], GL_TEXTURE_WRAP_S, u);
    glSamplerParameteri(mSamplers[stage], GL_TEXTURE_WRAP_T, v);
}

void KvGLDrawQueue::SetDeviceLighting(bool on) {
    // Lighting is not in the combiner key; the device holds the switch among the states that
    // select its shader code.
    mDevice->SetLighting(on);
}
