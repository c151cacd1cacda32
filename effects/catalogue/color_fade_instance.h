#pragma once

#include <cstddef>
#include <cstdint>

#include "effects/catalogue/effect_instance.h"
#include "render/images/color.h"

// What a class of the family would be made from; the family has no class yet.
struct ColorFadeArgs {};

// Instance type 5: a colour and a value fading from a start to an end over a time, for whoever
// reads them; it draws nothing.
class ColorFadeInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 5;
    static constexpr size_t kFieldBytes = 77;

    ColorFadeInstance() { mType = kType; }

    // The colour's red, green and blue and the value follow the fade; alpha stays. Without hold
    // the fade ends once its delay and duration have passed: true, and its pool releases it.
    bool Update(float timeMs, KvCamera* camera);
    void DetachObject(KvNode* node) override;
    void WriteFields(KvBinaryWriter& out) const;
    // No restorer finds the followed node again: it stays null and the id is kept for writing.
    void ReadFields(KvBinaryReader& in);
    void Clear();

    // The fraction of the fade done at the time; 0 before the first update.
    float GetProgress(float timeMs) const;

    KvColor mStartColor{1.0f, 1.0f, 1.0f, 1.0f};
    KvColor mEndColor{1.0f, 1.0f, 1.0f, 1.0f};
    KvColor mCurrentColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mStartValue = 1.0f;
    float mEndValue = 1.0f;
    float mCurrentValue = 1.0f;
    KvNode* mNode = nullptr;
    EffectOwnerId mNodeId = kNoEffectOwner;
    float mDelay = 0.0f;
    uint8_t mHold = 0;
    float mDuration = 1000.0f;
    float mStartTime = -1.0f;

    ColorFadeInstance* mNextFree = nullptr;
};
