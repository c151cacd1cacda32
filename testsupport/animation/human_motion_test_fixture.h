/*
 * Runs a HumanMotion on the rig under a clock that moves only when a test steps it. The
 * constructor installs the fake clock and the recording display, MakeHuman loads a soldier and
 * finds its rig character, and Step drives time and the controller together. Plays, RootPlays and
 * LastPlayOf then read what the character recorded, so MakeHuman has to come before them.
 */
#pragma once

// A controller on the human rig with a fake clock and a HUD that records its progress bar, for
// the controller's behaviour tests.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/objects/clock.h"
#include "testsupport/animation/human_rig.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"

// The HUD's progress bar as the controller sets it.
class RecordingProgressDisplay final : public OruDefaultDisplayMgr {
public:
    explicit RecordingProgressDisplay(IOruDisplayMgr* characters) : mCharacters(characters) {}
    // Characters still come from the wrapped display, so the rig's recording characters are made
    // although this object is the installed manager.
    IMotionManager* CreateMotionManager() override { return mCharacters->CreateMotionManager(); }
    int32_t ShowProgressIndicator(float fraction, int32_t kind) override {
        mFraction = fraction;
        mKinds.push_back(kind);
        // Handles count up from 1, so after two calls only handle 2 matches in
        // HideProgressIndicator and a stale 1 is ignored.
        return ++mHandle;
    }
    void HideProgressIndicator(bool show, int32_t handle) override {
        if (handle == mHandle) {
            mShown = show;
        }
    }

    IOruDisplayMgr* mCharacters;
    float mFraction = 0.0f;
    std::vector<int32_t> mKinds;
    int32_t mHandle = 0;
    // Changed by HideProgressIndicator alone; showing an indicator leaves it as it was.
    bool mShown = false;
};

class HumanMotionFixture : public ::testing::Test {
protected:
    // Members are built in declaration order, so mRig has already installed its own display when
    // mPreviousDisplay is read. That display is what the destructor puts back, and mRig then
    // restores the one before it.
    HumanMotionFixture() : mPrevious(gKvClock), mPreviousDisplay(gIOruDisplayMgr) {
        gKvClock = &mClock;
        mClock.Reset();
        gIOruDisplayMgr = &mDisplay;
        mRig.mModels.mFiles = {"soldier.kvm"};
    }
    ~HumanMotionFixture() override {
        // The controller goes first, while the clock and display it ran with are still installed.
        mHuman.reset();
        gIOruDisplayMgr = mPreviousDisplay;
        gKvClock = mPrevious;
    }
    void MakeHuman() {
        mHuman = mRig.MakeHuman();
        ActorFile actor;
        actor.mModelNames.Add(KvString("soldier.kvm"));
        mHuman->Load(actor);
        mCharacter = TsHumanRig::RigCharacterOf(*mHuman);
        // A failed assertion leaves only this function, so the calling test goes on with a null
        // mCharacter unless it checks.
        ASSERT_NE(mCharacter, nullptr);
    }
    void Step(int32_t frames = 1, uint32_t ms = 10) {
        for (int32_t i = 0; i < frames; ++i) {
            // Time moves and the clock takes it up before the controller updates, so each frame
            // sees its own time. By default Step(5) is five frames of 10 ms, 50 ms in all.
            mTime.AdvanceMs(ms);
            mClock.Update();
            mHuman->Update();
            mHuman->Advance();
        }
    }
    // The plays since the last look, as "motion@bone"; only those naming `part` when given.
    std::vector<std::string> Plays(const char* part = nullptr) {
        std::vector<std::string> out;
        for (const TsRigCharacter::Play& play : mCharacter->mPlays) {
            if (!part || play.motion.find(part) != std::string::npos) {
                out.push_back(play.motion + "@" + play.bone);
            }
        }
        // The whole record is cleared, including plays that `part` filtered out of the result.
        mCharacter->mPlays.clear();
        return out;
    }
    // The plays on the base channel since the last look; the arms' own layer is left out.
    std::vector<std::string> RootPlays() {
        std::vector<std::string> out;
        for (const std::string& play : Plays()) {
            // A base play has an empty bone name and so ends in the separator: "walk@" is kept and
            // "walk@arm" is left out. Going through Plays, this clears the record too.
            if (play.back() == '@') {
                out.push_back(play);
            }
        }
        return out;
    }
    const TsRigCharacter::Play* LastPlayOf(const std::string& motion, const char* bone = nullptr) const {
        // Searches from the newest play and clears nothing, so call it before Plays. A null bone
        // matches any channel, while "" matches the base channel alone. The pointer goes stale
        // once another play is recorded or the record is cleared.
        for (auto it = mCharacter->mPlays.rbegin(); it != mCharacter->mPlays.rend(); ++it) {
            if (it->motion == motion && (!bone || it->bone == bone)) {
                return &*it;
            }
        }
        return nullptr;
    }

    TsLogCapture mLog;
    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    KvClock* mPrevious;
    TsHumanRig mRig;
    IOruDisplayMgr* mPreviousDisplay;
    RecordingProgressDisplay mDisplay{&mRig.mDisplay};
    std::unique_ptr<HumanMotion> mHuman;
    TsRigCharacter* mCharacter = nullptr;
};
