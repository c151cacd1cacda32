#pragma once

#include <string>
#include <vector>

#include "effects/manager/oru_effects_mgr.h"

// An effects manager that records each frame call the display makes of it, by name, and hands
// the call on to the target, its own base when there is none. Installed as the display's
// effects manager for its lifetime; the previous one comes back when it goes.
class KvRenderer;

class TsFrameCallRecorder final : public OruEffectsMgr {
public:
    explicit TsFrameCallRecorder(OruEffectsMgr* target = nullptr);
    ~TsFrameCallRecorder() override;
    TsFrameCallRecorder(const TsFrameCallRecorder&) = delete;
    TsFrameCallRecorder& operator=(const TsFrameCallRecorder&) = delete;

    bool IsMapSetUp() const override;
    void SetUpMapEffects() override;
    using OruEffectsMgr::Update;
    void Update(KvCamera* camera) override;
    void BeginSceneEffects() override;
    void DrawWorldEffects(KvCamera* camera) override;
    void ApplyProjectileLights(KvCamera* camera) override;
    void DrawWeatherAndHalos(KvCamera* camera) override;
    void EndSceneEffects() override;
    void DrawScreenOverlays(KvCamera* camera) override;

    // "SetUpMapEffects", "Update", ... in the order made; the cameras given alongside.
    std::vector<std::string> mCalls;
    std::vector<KvCamera*> mCameras;
    // When set, a call made while this renderer's fog is forced on is recorded as "Name fog".
    KvRenderer* mFogWatch = nullptr;

private:
    void Record(const char* name, KvCamera* camera);

    OruEffectsMgr* mTarget;
    OruEffectsMgr* mPrevious;
    IOruEffectsMgr* mPreviousInterface;
};
