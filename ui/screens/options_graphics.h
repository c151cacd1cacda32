#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/strings/wide_string.h"

class KvComponent;
class KvContainer;
class OruOptions;
class UIOptionsScreen;
class UISelector;

// One video mode the graphics page offers.
struct VideoModeEntry {
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mBitDepth = 0;
};

// The "GRAPHICS" page of the options screen: the video mode from the adapter's list, the depth
// buffer's bits as far as the mode's format carries them, the shadow, texture, particle and model
// details, mip-mapping, compression, vertex weighting, the gamma (seen on the display while it is
// chosen) and the most bullet holes. ACCEPT re-applies the texture settings that changed at once,
// tells the effects of a new particle detail, and in a mission sets the video mode.
class UIOptionsGraphics {
public:
    // Table 44's mode text: width (%0), height (%1) and bit depth (%2).
    static constexpr uint32_t kModeText = 0x02C00002;
    // The menus' modes start at this height.
    static constexpr int32_t kLowestModeHeight = 480;
    static constexpr int32_t kLowestGamma = 10;
    static constexpr int32_t kHighestGamma = 90;
    static constexpr int32_t kGammaStep = 10;
    static constexpr int32_t kMostBulletHoles = 200;
    // Colour references of "MIPMAP": as any text, and while a mission holds it.
    static constexpr uint32_t kMipMapColor = 3;
    static constexpr uint32_t kMipMapFixedColor = 9;
    // The radio groups, in the order their first children are kept.
    enum Group : int32_t {
        kVehicleShadows,
        kHumanShadows,
        kMapDetail,
        kCharacterDetail,
        kEffectDetail,
        kParticleDetail,
        kDepthBits,
        kTreeDetail,
        kCharacterModelDetail,
        kGroups
    };

    explicit UIOptionsGraphics(UIOptionsScreen& screen) : mScreen(screen) {}

    // The controls, and the modes from the renderer's adapter: only those at least 480 high,
    // by bit depth, then width, then height, each once.
    void FindControls();
    // The bullet holes and the gamma, which the display shows at once.
    void LoadValues(const OruOptions& edit);
    // The toggles and the radio groups; a stored detail that names no radio of its group selects
    // the group's first.
    void LoadChoices(const OruOptions& edit);
    // The working copy's mode selected in the list (its first mode when the adapter lacks it,
    // which the copy then takes).
    void LoadMode(const OruOptions& edit);
    // "MIPMAP" in the colour of a setting that cannot change while a mission runs.
    void UpdateMipMapColors();
    void Handle(KvComponent& control, OruOptions& edit);
    // What changes at once with the options accepted, the working copy against the live options
    // before they take it: the texture details and their mip-mapping, compression, and the
    // particle detail told to the effects.
    static void ApplyChanges(const OruOptions& edit, const OruOptions& live);

    const std::vector<VideoModeEntry>& GetModes() const { return mModes; }
    const std::vector<KvWString>& GetModeTexts() const { return mModeTexts; }
    int32_t GetModeIndex() const { return mModeIndex; }
    UISelector* GetModeList() const { return mModeList; }

private:
    void BuildModes();
    void SelectMode(KvComponent& row, OruOptions& edit);
    void UpdateDepthButtons(const VideoModeEntry& mode);
    // The box of the group's radios; the page for the groups on it.
    KvContainer* GroupBox(Group group) const;
    void ClickGroup(Group group, int32_t offset);
    void ShowNumber(KvComponent* text, int32_t value);

    UIOptionsScreen& mScreen;
    KvContainer* mPage = nullptr;
    UISelector* mModeList = nullptr;
    std::vector<VideoModeEntry> mModes;
    std::vector<KvWString> mModeTexts;
    int32_t mModeIndex = 0;
    int32_t mDetailFirst[kGroups] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    KvComponent* mGammaText = nullptr;
    KvComponent* mBulletHoleText = nullptr;
};
