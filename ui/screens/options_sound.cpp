#include "ui/screens/options_sound.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/options/options.h"
#include "ui/framework/container.h"
#include "ui/screens/options_screen.h"

namespace {

// The switches by their value field.
constexpr uint8_t KvOptions::*kOptSoundSwitches[UIOptionsSound::kSwitches] = {
    &KvOptions::mMasterSwitch,   &KvOptions::mEffectsSwitch,  &KvOptions::mMusicSwitch,
    &KvOptions::mVoiceSwitch,    &KvOptions::mAlternateCache, &KvOptions::mUseEAX,
    &KvOptions::mSoundInSoftware};
constexpr float KvOptions::*kOptSoundVolumes[UIOptionsSound::kVolumes] = {
    &KvOptions::mMasterVolume, &KvOptions::mEffectsVolume, &KvOptions::mMusicVolume,
    &KvOptions::mVoiceVolume};
// The sound manager's category each volume previews, and the switch it needs beside the master.
constexpr int32_t kOptSoundCategories[UIOptionsSound::kVolumes] = {
    IOruSoundMgr::kCategoryMaster, IOruSoundMgr::kCategoryEffects, IOruSoundMgr::kCategoryMusic,
    IOruSoundMgr::kCategoryVoice};

// A stored volume in tenths, cut as the page shows it; a file's value past the scale (or no number)
// shows as its nearest end. The tenths the page wrote come back as whole steps, though a tenth
// is no exact float.
int32_t OptSoundStepOf(float volume) {
    if (!std::isfinite(volume)) {
        return UIOptionsSound::kHighestStep;
    }
    return static_cast<int32_t>(std::clamp(volume, 0.0f, 1.0f) * 10.0f + 1e-4f);
}

void OptSoundShowStep(KvComponent* text, int32_t step) {
    if (!text) {
        return;
    }
    text->SetStyle(static_cast<uint32_t>(step));
    UIScreen::SetControlText(text, KvWString(std::to_string(step).c_str()));
}

} // namespace

void UIOptionsSound::FindControls() {
    mPage = mScreen.GetPage(u"SOUND");
    for (int32_t n = 0; n < kVolumes; ++n) {
        const std::string name = "VOLUME" + std::to_string(n);
        mVolumeTexts[n] = mPage ? mPage->FindChildA(name.c_str()) : nullptr;
    }
}

int32_t UIOptionsSound::GetStep(int32_t n) const {
    const KvComponent* text = n >= 0 && n < kVolumes ? mVolumeTexts[n] : nullptr;
    return text ? static_cast<int32_t>(text->GetStyle()) : -1;
}

void UIOptionsSound::Load(const OruOptions& edit) {
    for (int32_t k = 0; k < kSwitches; ++k) {
        const std::string name = "SWITCH" + std::to_string(k);
        mScreen.SetToggle(u"SOUND", KvWString(name.c_str()).Units(), edit.*kOptSoundSwitches[k] != 0);
    }
    for (int32_t n = 0; n < kVolumes; ++n) {
        OptSoundShowStep(mVolumeTexts[n], OptSoundStepOf(edit.*kOptSoundVolumes[n]));
    }
}

void UIOptionsSound::Handle(const KvComponent& control, OruOptions& edit) {
    const KvWString& name = control.GetName();
    const uint32_t value = control.GetStyle();
    if (UIOptionsScreen::NameStartsWith(name, u"SWITCH")) {
        if (value >= static_cast<uint32_t>(kSwitches)) {
            return;
        }
        uint8_t& option = edit.*kOptSoundSwitches[value];
        option = option ? 0 : 1;
        if (value == 0) {
            // The master takes the three it stands over with it, on and off.
            const char16_t* followers[] = {u"SWITCH1", u"SWITCH2", u"SWITCH3"};
            for (int32_t k = 1; k <= 3; ++k) {
                edit.*kOptSoundSwitches[k] = option;
                mScreen.SetToggle(u"SOUND", followers[k - 1], option != 0);
            }
        }
        return;
    }
    const bool down = UIOptionsScreen::NameStartsWith(name, u"VOL_PREV");
    if ((down || UIOptionsScreen::NameStartsWith(name, u"VOL_NEXT")) &&
        value < static_cast<uint32_t>(kVolumes)) {
        Step(static_cast<int32_t>(value), down ? -1 : 1, edit);
    }
}

void UIOptionsSound::Step(int32_t n, int32_t by, const OruOptions& edit) {
    KvComponent* text = mVolumeTexts[n];
    if (!text) {
        return;
    }
    const int32_t wanted = static_cast<int32_t>(text->GetStyle()) + by;
    const int32_t step = std::clamp(wanted, kLowestStep, kHighestStep);
    OptSoundShowStep(text, step);
    // A press the scale stops is not heard, and nothing is with the sound switched off.
    if (step != wanted || !edit.mMasterSwitch) {
        return;
    }
    const float master = static_cast<float>(GetStep(0) < 0 ? kHighestStep : GetStep(0)) * 0.1f;
    const int32_t category = kOptSoundCategories[n];
    if (category == IOruSoundMgr::kCategoryMaster) {
        gIOruSoundMgr->PreviewCategory(category, 1.0f, master);
        return;
    }
    if (edit.*kOptSoundSwitches[n] != 0) {
        gIOruSoundMgr->PreviewCategory(category, static_cast<float>(step) * 0.1f, master);
    }
}

void UIOptionsSound::Commit(OruOptions& edit) const {
    for (int32_t n = 0; n < kVolumes; ++n) {
        if (const int32_t step = GetStep(n); step >= 0) {
            edit.*kOptSoundVolumes[n] = static_cast<float>(step) * 0.1f;
        }
    }
}
