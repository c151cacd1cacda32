/*
 * Takes the place of the effects manager and notes each frame call before passing it on, so that a
 * test can check the order of the calls. The drawing and update methods go through Record first
 * and then to the target, or to the base class when there is no target.
 */
#include "testsupport/effects/frame_call_recorder.h"

#include "render/renderer/renderer.h"

TsFrameCallRecorder::TsFrameCallRecorder(OruEffectsMgr* target)
    : mTarget(target), mPrevious(gOruEffectsMgr), mPreviousInterface(gIOruEffectsMgr) {
    // Both globals are replaced, so callers of either one reach the recorder. Nested recorders
    // must be destroyed in reverse order.
    gOruEffectsMgr = this;
    gIOruEffectsMgr = this;
}

TsFrameCallRecorder::~TsFrameCallRecorder() {
    gOruEffectsMgr = mPrevious;
    gIOruEffectsMgr = mPreviousInterface;
}

// Adds one entry to each list, so mCalls[i] and mCameras[i] belong together; calls without a
// camera store null. The fog is read before the call is forwarded, so changes made by the call
// itself don't show in its entry.
void TsFrameCallRecorder::Record(const char* name, KvCamera* camera) {
    mCalls.emplace_back(name);
    if (mFogWatch && mFogWatch->mFogOverride) {
        mCalls.back() += " fog";
    }
    mCameras.push_back(camera);
}

bool TsFrameCallRecorder::IsMapSetUp() const {
    return mTarget ? mTarget->IsMapSetUp() : OruEffectsMgr::IsMapSetUp();
}

void TsFrameCallRecorder::SetUpMapEffects() {
    Record("SetUpMapEffects", nullptr);
    // The qualified name selects the base version; a plain call would dispatch back to this method
    // without end.
    mTarget ? mTarget->SetUpMapEffects() : OruEffectsMgr::SetUpMapEffects();
}

void TsFrameCallRecorder::Update(KvCamera* camera) {
    Record("Update", camera);
    mTarget ? mTarget->Update(camera) : OruEffectsMgr::Update(camera);
}

void TsFrameCallRecorder::BeginSceneEffects() {
    Record("BeginSceneEffects", nullptr);
    mTarget ? mTarget->BeginSceneEffects() : OruEffectsMgr::BeginSceneEffects();
}

void TsFrameCallRecorder::DrawWorldEffects(KvCamera* camera) {
    Record("DrawWorldEffects", camera);
    mTarget ? mTarget->DrawWorldEffects(camera) : OruEffectsMgr::DrawWorldEffects(camera);
}

void TsFrameCallRecorder::ApplyProjectileLights(KvCamera* camera) {
    Record("ApplyProjectileLights", camera);
    mTarget ? mTarget->ApplyProjectileLights(camera) : OruEffectsMgr::ApplyProjectileLights(camera);
}

void TsFrameCallRecorder::DrawWeatherAndHalos(KvCamera* camera) {
    Record("DrawWeatherAndHalos", camera);
    mTarget ? mTarget->DrawWeatherAndHalos(camera) : OruEffectsMgr::DrawWeatherAndHalos(camera);
}

void TsFrameCallRecorder::EndSceneEffects() {
    Record("EndSceneEffects", nullptr);
    mTarget ? mTarget->EndSceneEffects() : OruEffectsMgr::EndSceneEffects();
}

void TsFrameCallRecorder::DrawScreenOverlays(KvCamera* camera) {
    Record("DrawScreenOverlays", camera);
    mTarget ? mTarget->DrawScreenOverlays(camera) : OruEffectsMgr::DrawScreenOverlays(camera);
}
