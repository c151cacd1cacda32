#pragma once

#include <cstdint>

// What lower layers ask of the sound manager.
class IOruSoundMgr {
public:
    // With fade the music dies away, else it is dropped at once.
    virtual void StopMusic(bool fade) = 0;
    // Stops the music and what is playing; with destroy every sound object goes too.
    virtual void ResetSounds(bool destroy) = 0;
    // The data manager's count of sound-volume entries, which sizes the device's table of them.
    virtual void SetSoundVolumeCount(uint32_t count) = 0;
    virtual void StartMenuMusic() = 0;

protected:
    ~IOruSoundMgr() = default;
};

// Until a sound manager is wired: silence.
class OruDefaultSoundMgr : public IOruSoundMgr {
public:
    static OruDefaultSoundMgr& Instance();

    void StopMusic(bool) override {}
    void ResetSounds(bool) override {}
    void SetSoundVolumeCount(uint32_t) override {}
    void StartMenuMusic() override {}
};

// Never null: the default until the composition root wires the sound manager.
extern IOruSoundMgr* gIOruSoundMgr;
