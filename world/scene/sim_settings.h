#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

// The simulation's tunables, one global record read by the world build, the controllers and
// the AI. Only the values those read so far are named; the rest join as their readers do.
class KvSimSettings {
public:
    virtual ~KvSimSettings() = default;

    // Makes the record with its defaults when there is none.
    static void Create();
    static void Destroy();
    // The record, made on first use.
    static KvSimSettings& Get();

    KvVector3 mXAxis{1.0f, 0.0f, 0.0f};
    KvVector3 mUpAxis{0.0f, 0.0f, 1.0f};
    float mEyeHeight = 1.75f;
    float mWalkerHeight = 1.8f;
    float mWalkerRadius = 0.35f;
    float mStepHeight = 0.61f;
    float mClimbHeight = 1.0f;
    float mMinimumCoverHeight = 1.15f;
    float mMinimumCoverRadius = 0.1f;
};

extern KvSimSettings* gKvSimSettings;
