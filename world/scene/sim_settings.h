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
    KvVector3 mSideAxis{0.0f, 1.0f, 0.0f};
    float mEyeHeight = 1.75f;
    float mWalkerHeight = 1.8f;
    float mWalkerRadius = 0.35f;
    float mStepHeight = 0.61f;
    float mClimbHeight = 1.0f;
    float mMinimumCoverHeight = 1.15f;
    float mMinimumCoverRadius = 0.1f;
    // The widest piece of a portal's transition line.
    float mPortalLineDepth = 4.0f;

    // Path data of the world build: points at transition lines and wall ends, their links, the
    // routes between lines, and cover points along walls.
    uint8_t mDerivePathData = 1;
    float mLinePointInset = 0.6076f;
    // Radius of the path-data traces; 1.05 times it pushes new points out of walls.
    float mLineProbeStep = 0.4f;
    float mWallEndOffset = 0.6f;
    float mWallClearance = 0.6f;
    float mCoverInset = 0.4f;
    float mClearanceMargin = 0.6f;
    float mClimbLinkPenalty = 3.0f;
    float mCoverMinimumWallLength = 0.7f;
    float mCoverPairLength = 1.0f;
    float mCoverLowRayHeight = 1.0f;
    float mCoverRayLength = 3.5f;
    float mCoverHighRayHeight = 1.75f;

    // Debug drawing of the path data, flipped by the console commands "PathPointLinks",
    // "PathPoints", "CoverPoints" and "LevelMaps", in this order.
    uint8_t mDebugSwitches[4] = {0, 0, 0, 0};
};

extern KvSimSettings* gKvSimSettings;
