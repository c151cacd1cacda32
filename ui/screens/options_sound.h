#pragma once

#include <cstdint>

class KvComponent;
class KvContainer;
class OruOptions;
class UIOptionsScreen;

// The "SOUND" page of the options screen: seven switches, told apart by their value fields, and
// four volumes shown as steps of a tenth (1 to 10 by the buttons). Each step the player makes is
// heard at once, through the sound manager's preview, at the level being chosen; the volumes are
// read back from their texts only when the options are accepted.
class UIOptionsSound {
public:
    static constexpr int32_t kSwitches = 7;
    static constexpr int32_t kVolumes = 4;
    static constexpr int32_t kLowestStep = 1;
    static constexpr int32_t kHighestStep = 10;

    explicit UIOptionsSound(UIOptionsScreen& screen) : mScreen(screen) {}

    void FindControls();
    void Load(const OruOptions& edit);
    void Handle(const KvComponent& control, OruOptions& edit);
    // The volumes from their texts into the working copy.
    void Commit(OruOptions& edit) const;

    // The step volume `n` (0 master, 1 effects, 2 music, 3 voices) shows; -1 without its text.
    int32_t GetStep(int32_t n) const;

private:
    void Step(int32_t n, int32_t by, const OruOptions& edit);

    UIOptionsScreen& mScreen;
    KvContainer* mPage = nullptr;
    KvComponent* mVolumeTexts[kVolumes] = {};
};
