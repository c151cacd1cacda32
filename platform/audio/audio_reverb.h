#pragma once

#include <cstdint>
#include <memory>

class PlatAudioDevice;

// The one room reverberation of the mixer: an effect slot the sources send to, holding one of
// the library's standard reverb presets.
class PlatAudioReverb {
public:
    // Presets 0 to 25, in the order of the standard environments: generic, padded cell, room, ...,
    // drugged, dizzy, psychotic.
    static constexpr int32_t kPresetCount = 26;

    ~PlatAudioReverb();
    PlatAudioReverb(const PlatAudioReverb&) = delete;
    PlatAudioReverb& operator=(const PlatAudioReverb&) = delete;

    // Null, with the reason, when the started device offers no room effects.
    static std::unique_ptr<PlatAudioReverb> Create(const PlatAudioDevice& device, int32_t* error);

    // Fills the slot with preset `index`, its decay and delays stretched by `timeScale` for a
    // room larger (above 1) or smaller than the preset's own. Until the first load the slot adds
    // nothing.
    int32_t LoadPreset(int32_t index, float timeScale);
    // The slot adds nothing again.
    int32_t Clear();

    uint32_t GetSlotId() const { return mSlot; }
    // The preset last loaded, -1 for none, and the decay time the slot's effect holds.
    int32_t GetPreset() const { return mPreset; }
    float GetDecayTime() const;

private:
    PlatAudioReverb() = default;

    uint32_t mSlot = 0;
    uint32_t mEffect = 0;
    bool mEaxReverb = false;
    int32_t mPreset = -1;
};
