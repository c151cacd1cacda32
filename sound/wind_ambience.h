#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"

class OruSoundMgr;
class OruSoundObject;

// The wind of one condition (0 to 2 breezy, 3 to 5 windy, 6 to 8 gusty): a looping base layer
// and an over layer that each come and go at random, crossfading the base when the listener
// walks into or out of a forest.
class OruWindAmbience {
public:
    static constexpr int32_t kConditions = 9;
    static constexpr int32_t kSteady = 0;
    static constexpr int32_t kStarting = 1;
    static constexpr int32_t kStopping = 2;
    static constexpr float kTransitionSeconds = 4.0f;
    static constexpr float kLayerFadeSeconds = 2.0f;

    // A condition outside 0 to 8 is held to the nearest one.
    OruWindAmbience(OruSoundMgr& sound, int32_t condition);
    virtual ~OruWindAmbience();
    OruWindAmbience(const OruWindAmbience&) = delete;
    OruWindAmbience& operator=(const OruWindAmbience&) = delete;

    // True while it holds a base sound.
    bool IsActive() const { return mBase != nullptr; }
    // How windy it sounds: the condition's tenth, more while each layer plays.
    float GetLevel() const;
    void SetMode(int32_t mode);
    void SetVolume(float volume);
    void Update(float elapsed);

    int32_t GetCondition() const { return mCondition; }
    int32_t GetMode() const { return mMode; }
    const OruSoundObject* GetBase() const { return mBase.get(); }
    const OruSoundObject* GetPreviousBase() const { return mPreviousBase.get(); }
    const OruSoundObject* GetOver() const { return mOver.get(); }

private:
    void ChooseFiles();
    std::unique_ptr<OruSoundObject> MakeLayer(const KvString& file, float scale);
    void CreateSounds();
    void ReleaseAll();
    float BaseScale() const;
    float Duration(int32_t column) const;

    OruSoundMgr& mSound;
    std::unique_ptr<OruSoundObject> mBase;
    std::unique_ptr<OruSoundObject> mPreviousBase;
    std::unique_ptr<OruSoundObject> mOver;
    int32_t mCondition;
    int32_t mMode = kSteady;
    bool mForest;
    float mVolume = 1.0f;
    float mOverScale = 1.0f;
    float mBaseCountdown = 0.0f;
    float mOverCountdown = 0.0f;
    float mTransitionCountdown = 0.0f;
    KvString mBaseFile{""};
    KvString mOverFile{""};
};
