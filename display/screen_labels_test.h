/*
 * Answers the labels' questions from public members, so a test needs no running game. The members
 * are read at each call, so a change between two draws counts in the second. Company, IFF colour,
 * range and distance are fixed, and the tests' expected texts depend on them.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "display/screen_labels.h"

// The game as a test sets it: the IFF settings, the target and surface under the reticle, and
// the controllers of the simulation.
class TsLabelWorld final : public OruLabelWorld {
public:
    int32_t GetIffOption() const override { return mIff; }
    bool IsMultiplayer() const override { return mMultiplayer; }
    int32_t GetLobbyIff() const override { return mLobbyIff; }
    KvColor GetIffColor() const override {
        KvColor color;
        // Bytes 160, 200, 255 are A0, C8, FF, which the tests expect as "#FFA0C8FF".
        color.SetFromBytes(160, 200, 255, 255);
        return color;
    }
    bool GetPlayerCompany(int32_t& company) const override {
        company = 0;
        return true;
    }
    bool GetTargetUnderReticle(OruLabelSubject& target, bool& friendly, float& range) const override {
        if (!mHasTarget) {
            return false;
        }
        target = mTarget;
        friendly = mFriendly;
        // Shown as "123.5", which tells rounding from cutting off at 123.4.
        range = 123.46f;
        return true;
    }
    bool GetSurfaceUnderReticle(uint32_t& flags, float& distance, uint32_t& material,
                                KvString& objectName) const override {
        flags = mSurfaceFlags;
        distance = 7.25f;
        material = mMaterial;
        objectName = KvString("");
        return true;
    }
    void GetSubjects(std::vector<OruLabelSubject>& out) const override { out = mSubjects; }

    int32_t mIff = 1;
    bool mMultiplayer = false;
    int32_t mLobbyIff = 2;
    bool mHasTarget = true;
    OruLabelSubject mTarget;
    bool mFriendly = false;
    uint32_t mSurfaceFlags = 0;
    uint32_t mMaterial = 2;
    std::vector<OruLabelSubject> mSubjects;
};
