/*
 * Plays one wind as two looping layers that switch on and off at random intervals. SetMode starts
 * or stops the wind through a 4 s transition, during which Update just counts that down; once
 * steady, Update swaps the base when the forest state changes and runs a countdown for each layer.
 * The layers exist from a start until ReleaseAll, and a null mBase marks the wind as inactive.
 * Update must be called regularly, since the fades, the countdowns and the release after a stop
 * all depend on it.
 */
#include "sound/wind_ambience.h"

#include <algorithm>

#include "sound/sound_mgr.h"
#include "sound/sound_object.h"

namespace {

// Per condition: base on, base off, over on, over off as mean and spread in seconds, then the
// over layer's share of the volume.
struct WindRow {
    // Indexed by WindColumn, so the two orders must agree. Each mean exceeds its spread, which
    // keeps Duration above 0: condition 0's base, 16 and 8, stays on for 8 to 24 s.
    float mTimes[4][2];
    float mOverScale;
};
constexpr WindRow kWindRows[OruWindAmbience::kConditions] = {
    {{{16, 8}, {22, 8}, {12, 4}, {32, 12}}, 0.55f},  {{{18, 10}, {26, 12}, {14, 4}, {28, 12}}, 0.65f},
    {{{20, 10}, {24, 8}, {16, 4}, {24, 12}}, 0.7f},  {{{24, 12}, {22, 6}, {18, 6}, {22, 10}}, 0.8f},
    {{{26, 12}, {20, 6}, {20, 6}, {20, 10}}, 0.85f}, {{{28, 12}, {18, 6}, {20, 6}, {18, 10}}, 0.9f},
    {{{30, 16}, {12, 6}, {22, 6}, {16, 8}}, 0.9f},   {{{32, 16}, {12, 4}, {24, 6}, {16, 8}}, 0.95f},
    {{{32, 16}, {12, 4}, {28, 6}, {16, 8}}, 1.0f},
};
enum WindColumn : int32_t { kBaseOn, kBaseOff, kOverOn, kOverOff };

bool WindLayerPlaying(const std::unique_ptr<OruSoundObject>& sound) {
    return sound && sound->IsPlaying();
}

} // namespace

OruWindAmbience::OruWindAmbience(OruSoundMgr& sound, int32_t condition)
    : mSound(sound), mCondition(std::clamp(condition, 0, kConditions - 1)), mForest(sound.IsInForest()) {}

// Defined here because the unique_ptr members need the complete OruSoundObject, which the header
// just declares.
OruWindAmbience::~OruWindAmbience() = default;

float OruWindAmbience::BaseScale() const {
    const float share = mCondition < 3 ? 0.8f : (mCondition < 6 ? 0.95f : 1.0f);
    return mVolume * share;
}

float OruWindAmbience::Duration(int32_t column) const {
    const float* time = kWindRows[mCondition].mTimes[column];
    return time[0] + mSound.GetRandom().RangeFloat(-time[1], time[1]);
}

// The over file depends on the condition alone, so Update can leave the over layer running when
// the forest state changes and replace the base.
void OruWindAmbience::ChooseFiles() {
    if (mCondition < 3) {
        mBaseFile = KvString(mForest ? "ew_breezy_f.wav" : "ew_windy_base1.wav");
        mOverFile = KvString("ew_breezy_over.wav");
    } else if (mCondition < 6) {
        mBaseFile = KvString(mForest ? "ew_windy_base2.wav" : "ew_windy_base1.wav");
        mOverFile = KvString("ew_windy_over.wav");
    } else {
        if (mForest) {
            mBaseFile = KvString("ew_gusty_f.wav");
        } else {
            mBaseFile = KvString(mSound.GetRandom().NextBool() ? "ew_gusty_base2.wav" : "ew_gusty_base1.wav");
        }
        mOverFile = KvString("ew_gusty_over2.wav");
    }
}

std::unique_ptr<OruSoundObject> OruWindAmbience::MakeLayer(const KvString& file, float scale) {
    auto layer = std::make_unique<OruSoundObject>(mSound, true, false);
    layer->Load(file.Chars(), 0.0f);
    layer->SetScale(scale, true);
    return layer;
}

// Needs mOverScale to be set first, as SetMode does, or the over layer would be made at a stale
// scale.
void OruWindAmbience::CreateSounds() {
    ChooseFiles();
    mBase = MakeLayer(mBaseFile, BaseScale());
    mOver = MakeLayer(mOverFile, mVolume * mOverScale);
}

void OruWindAmbience::ReleaseAll() {
    mBase.reset();
    mPreviousBase.reset();
    mOver.reset();
}

float OruWindAmbience::GetLevel() const {
    // Condition 4 gives 0.4 by itself and 0.46 with both layers playing. An old base fading out in
    // mPreviousBase adds nothing.
    float level = static_cast<float>(mCondition) * 0.1f;
    if (WindLayerPlaying(mBase)) {
        level += 0.02f;
    }
    if (WindLayerPlaying(mOver)) {
        level += 0.04f;
    }
    return level;
}

void OruWindAmbience::SetVolume(float volume) {
    mVolume = volume;
    for (OruSoundObject* base : {mBase.get(), mPreviousBase.get()}) {
        if (base) {
            base->SetScale(BaseScale(), true);
        }
    }
    if (mOver) {
        mOver->SetScale(mVolume * mOverScale, true);
    }
}

void OruWindAmbience::SetMode(int32_t mode) {
    if (mode == kSteady || mode == mMode) {
        return;
    }
    // A wind called off before it has come in goes at once rather than fade from a whisper.
    if (mMode == kStarting) {
        ReleaseAll();
        mMode = kSteady;
        return;
    }
    // A wind called back while stopping reuses its layers, so both are halted first: the base then
    // fades in anew and the over layer begins with an off time.
    if (mMode == kStopping) {
        for (OruSoundObject* layer : {mBase.get(), mOver.get()}) {
            if (layer) {
                layer->Stop(true);
            }
        }
    }
    mMode = mode;
    mTransitionCountdown = kTransitionSeconds;
    mOverScale = kWindRows[mCondition].mOverScale;
    if (mode == kStarting) {
        if (!mBase) {
            CreateSounds();
        }
        mBase->FadeIn(kTransitionSeconds);
        mBase->Play(0, -1, 0.0f);
        mBaseCountdown = Duration(kBaseOn);
        // The wind opens on its base alone; the over layer waits out an off time first.
        mOverCountdown = Duration(kOverOff);
        return;
    }
    for (OruSoundObject* layer : {mBase.get(), mOver.get()}) {
        if (!layer) {
            continue;
        }
        // A layer caught fading in is stopped outright, and one already fading out keeps the fade
        // it has.
        if (layer->IsFadingIn()) {
            layer->Stop(true);
        } else if (layer->IsPlaying() && !layer->IsFadingOut()) {
            layer->FadeOut(kTransitionSeconds);
        }
    }
}

void OruWindAmbience::Update(float elapsed) {
    if (!mBase) {
        return;
    }
    for (OruSoundObject* layer : {mBase.get(), mPreviousBase.get(), mOver.get()}) {
        if (layer) {
            layer->Update(elapsed);
        }
    }
    // The on and off countdowns and the forest check wait until the transition is over, so they
    // can't disturb its fades.
    if (mMode != kSteady) {
        mTransitionCountdown -= elapsed;
        if (mTransitionCountdown <= 0.0f) {
            if (mMode == kStopping) {
                ReleaseAll();
            }
            mMode = kSteady;
        }
        return;
    }
    if (mPreviousBase && !mPreviousBase->IsPlaying()) {
        mPreviousBase.reset();
    }
    if (mSound.IsInForest() != mForest) {
        mForest = mSound.IsInForest();
        if (mBase->IsFadingIn()) {
            mBase.reset();
        } else {
            if (mBase->IsPlaying()) {
                mBase->FadeOut(kTransitionSeconds);
            }
            // The move destroys an older base still fading there, so at most two bases sound
            // together. mBaseCountdown is not reset: the new base inherits the time the old one
            // had left.
            mPreviousBase = std::move(mBase);
        }
        ChooseFiles();
        mBase = MakeLayer(mBaseFile, BaseScale());
        mBase->FadeIn(kLayerFadeSeconds);
        mBase->Play(0, -1, 0.0f);
    }
    struct Layer {
        OruSoundObject* mSound;
        float& mCountdown;
        WindColumn mOn;
        WindColumn mOff;
    };
    for (const Layer& layer : {Layer{mBase.get(), mBaseCountdown, kBaseOn, kBaseOff},
                               Layer{mOver.get(), mOverCountdown, kOverOn, kOverOff}}) {
        layer.mCountdown -= elapsed;
        if (layer.mCountdown > 0.0f || !layer.mSound) {
            continue;
        }
        // The fade out counts towards the off time. The shortest off time, 6 s for the base of
        // condition 6, outlasts the 2 s fade.
        if (layer.mSound->IsPlaying()) {
            layer.mSound->FadeOut(kLayerFadeSeconds);
            layer.mCountdown = Duration(layer.mOff);
        } else {
            layer.mSound->FadeIn(kLayerFadeSeconds);
            layer.mSound->Play(0, -1, 0.0f);
            layer.mCountdown = Duration(layer.mOn);
        }
    }
}
