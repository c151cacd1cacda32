/*
 * Runs a real SimCamera against doubles and a hand-driven clock, so a test can check which display
 * calls a camera step makes and with what values. CamTest::SetUp() installs the state manager and
 * clock, registers the soldier under kSoldierId and builds the camera last; the display double
 * installs itself when constructed. A test then sets the soldier's fields, posts messages to the
 * local player's slot and calls Frame(), which moves the clock before updating the camera. What
 * came out is read from the display's call list and its last-value fields.
 */
#pragma once

// A camera between doubles: a soldier whose eyes, aim, facing and view room a test sets, a
// display manager that keeps what it was handed, a state manager whose observer and server
// flags a test sets, the recording message manager passing messages on, and a clock a test
// moves by hand.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/maths/random.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/oru_sim_controller.h"
#include "state/default_state_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/framework/recording_object_mgr.h"
#include "testsupport/platform/fake_time_source.h"

class CamTestHuman final : public OruSimController, public ISimHuman {
public:
    CamTestHuman() : OruSimController(KvString("filmed")) {}

    uint16_t GetClassId() const override { return 57; }
    bool IsHuman() const override { return true; }
    ISimHuman* GetHuman() override { return this; }
    KvVector3 GetPosition() override { return mFeet; }
    KvVector3 GetAimDirection() override { return mAim; }
    KvVector3 GetFacingDirection() override { return mFacing; }
    KvVector3 GetEyePoint() const override { return mEye; }
    KvSimRoom* GetViewPointRoom() override { return mViewRoom; }
    float GetCurrentFieldOfView() const override { return mFieldOfView; }
    float GetAimSpreadFraction() const override { return mSpread; }
    bool IsAimSettled() const override { return mSettled; }
    int32_t GetFireModeKind() const override { return mFireModeKind; }
    uint8_t GetCurrentSlot() const override { return 1; }
    IKvNode* GetSceneNode() override { return mNode; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }

    // Stands at `feet` with the eyes 1.6 above.
    void StandAt(const KvVector3& feet) {
        mFeet = feet;
        mEye = feet + KvVector3(0.0f, 0.0f, 1.6f);
    }

    KvVector3 mFeet;
    KvVector3 mEye{0.0f, 0.0f, 1.6f};
    KvVector3 mAim{1.0f, 0.0f, 0.0f};
    // Kept apart from mAim so that a test can turn the body away from the aim; both start along x.
    KvVector3 mFacing{1.0f, 0.0f, 0.0f};
    KvSimRoom* mViewRoom = nullptr;
    float mFieldOfView = 0.0f;
    float mSpread = 0.25f;
    bool mSettled = false;
    int32_t mFireModeKind = 0;
    IKvNode* mNode = nullptr;
};

class CamTestDisplay final : public OruDefaultDisplayMgr {
public:
    // Installs itself and remembers the manager it replaced. Doubles nested this way must go in
    // the reverse order of their making, or the global ends up at a destroyed one.
    CamTestDisplay() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~CamTestDisplay() { gIOruDisplayMgr = mPrevious; }
    // A copy's destructor would put the previous manager back while the original is still in use.
    CamTestDisplay(const CamTestDisplay&) = delete;
    CamTestDisplay& operator=(const CamTestDisplay&) = delete;

    void ResetCamera() override { mCalls.push_back("ResetCamera"); }
    void SetCameraPosition(const KvVector3& position) override {
        mPosition = position;
        mCalls.push_back("SetCameraPosition");
    }
    void SetCameraLookDirection(const KvVector3& direction) override {
        mDirection = direction;
        mCalls.push_back("SetCameraLookDirection");
    }
    void SetCameraUpDirection(const KvVector3& up) override {
        mUp = up;
        mCalls.push_back("SetCameraUpDirection");
    }
    // Only the call is kept; the orientation itself is dropped, so a test can check that it was
    // made but not its value.
    void SetCameraOrientation(const KvQuaternion&) override { mCalls.push_back("SetCameraOrientation"); }
    void SetFieldOfView(float fov) override {
        mFov = fov;
        mCalls.push_back("SetFieldOfView");
    }
    void SetCameraRoom(KvRenderRoom* room) override {
        mRoom = room;
        mCalls.push_back("SetCameraRoom");
    }
    void AttachCameraToWorld() override { mCalls.push_back("AttachCameraToWorld"); }
    // The argument becomes part of the recorded text, so one string comparison checks both the
    // call and its value.
    void SetLetterbox(bool on) override { mCalls.push_back(on ? "SetLetterbox 1" : "SetLetterbox 0"); }
    void ApplyCamera() override { mCalls.push_back("ApplyCamera"); }
    void RenderFrame(bool noFollowed) override {
        mCalls.push_back(noFollowed ? "RenderFrame 1" : "RenderFrame 0");
    }
    void CreateReticleView() override { mCalls.push_back("CreateReticleView"); }
    void UpdateReticleView(float spread, bool settled) override {
        mSpread = spread;
        mSettled = settled;
        mCalls.push_back("UpdateReticleView");
    }
    void SetWeaponPanelSelection(uint8_t slot, int32_t kind) override {
        // std::to_string prints the uint8_t slot as a number, not as a character: slot 1 with kind
        // 0 is recorded as "SetWeaponPanelSelection 1 0".
        mCalls.push_back("SetWeaponPanelSelection " + std::to_string(slot) + " " + std::to_string(kind));
    }

    // Calls in the order they came, across all frames. Nothing here empties the list, so a test
    // interested in one step clears it first.
    std::vector<std::string> mCalls;
    KvVector3 mPosition;
    KvVector3 mDirection;
    KvVector3 mUp;
    float mFov = 0.0f;
    // Differs from the soldier's default spread of 0.25, so a value still at -1 shows that no
    // reticle update has arrived.
    float mSpread = -1.0f;
    bool mSettled = false;
    KvRenderRoom* mRoom = nullptr;

private:
    IOruDisplayMgr* mPrevious;
};

class CamTestState final : public OruDefaultStateMgr {
public:
    bool IsObserverFlagSet() const override { return mObserver; }
    // One shared bit is enough: with mFlags 5, asking for 6 is true through bit 4, while asking
    // for 0 is always false.
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) != 0; }

    bool mObserver = false;
    uint32_t mFlags = 0;
};

class CamTest : public ::testing::Test {
protected:
    static constexpr int32_t kSoldierId = 7;

    void SetUp() override {
        mPreviousState = gIOruStateMgr;
        gIOruStateMgr = &mState;
        mPreviousClock = gKvClock;
        gKvClock = &mClock;
        mClock.Reset();
        mMessages.SetPassThrough(true);
        mSoldier.SetId(kSoldierId);
        mObjects.Add(kSoldierId, &mSoldier);
        // Built once the state manager, clock and soldier are in place, since the camera may look
        // at them from its constructor on. The fixed seed of mRandom keeps runs repeatable.
        mCamera = std::make_unique<SimCamera>(mRandom);
        mCamera->RegisterHandlers();
    }
    void TearDown() override {
        // The camera goes first, while the test's clock and state manager are still the installed
        // ones.
        mCamera.reset();
        gKvClock = mPreviousClock;
        gIOruStateMgr = mPreviousState;
    }

    // Uses up the caller's reference: the message must not be touched after this returns.
    void Post(KvGameMessage* message) {
        message->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->Post(message, 0);
        message->RemoveRef();
    }
    void PostPressed(uint16_t id, bool pressed) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddBool(pressed);
        Post(message);
    }
    void PostFollow(int32_t id) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_ObservedObject);
        message->AddLong(id);
        Post(message);
    }
    // `ms` of game time in clock steps of at most the clock's longest frame, then one camera
    // step, whose frame time is the last clock step's.
    void Frame(uint64_t ms = 100) {
        // If the longest frame were 100 ms, Frame(250) would step the clock by 100, 100 and 50,
        // and the camera would see a frame of 50. Frame(0) leaves the clock alone but still
        // updates the camera.
        while (ms > 0) {
            const uint64_t step = ms < KvClock::kMaxFrameMs ? ms : KvClock::kMaxFrameMs;
            mTime.AdvanceMs(step);
            mClock.Update();
            ms -= step;
        }
        mCamera->Update();
    }

    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    KvClock* mPreviousClock = nullptr;
    CamTestState mState;
    IOruStateMgr* mPreviousState = nullptr;
    TsRecordingMessageMgr mMessages;
    TsRecordingObjectMgr mObjects;
    CamTestDisplay mDisplay;
    KvRandom mRandom{1234u};
    CamTestHuman mSoldier;
    std::unique_ptr<SimCamera> mCamera;
};
