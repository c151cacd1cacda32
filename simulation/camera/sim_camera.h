#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "framework/messages/game_message_processor.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvGameMessage;
class KvString;
class KvRandom;
class KvSimPortal;
class KvSimRoom;
class KvSimScene;
class ISimHuman;
class OruSimController;

// True while the camera flies in its chase or ghost mode: the player's soldier then leaves the
// movement keys to it.
inline bool gFreeCameraActive = false;

// The one viewpoint of the simulation: where the player's eye is, where it looks, how wide it
// sees and which room it stands in, handed to the display manager every frame. It is no game
// object: messages, the simulation manager's calls and console commands drive it.
//
// The soldier it follows, the soldier whose aim drives the reticle and the object it is attached
// to are held by object id and looked up when used: an object that went (message 71, a mission
// change) counts as none instead of leaving a pointer to freed memory.
class SimCamera : public KvGameMessageProcessor {
public:
    // 0 first person, 1 third person, 2 cinema, 3 chase, 4 ghost.
    static constexpr int32_t kModeFirstPerson = 0;
    static constexpr int32_t kModeThirdPerson = 1;
    static constexpr int32_t kModeCinema = 2;
    static constexpr int32_t kModeChase = 3;
    static constexpr int32_t kModeGhost = 4;

    static constexpr float kDefaultFov = 1.5707964f;
    static constexpr float kCinemaFov = 1.8f;
    static constexpr float kFovChangeRate = 1.0f;
    static constexpr float kZoomStep = 1.0f;
    static constexpr float kZoomTolerance = 0.05f;
    static constexpr float kMaxZoom = 30.0f;
    // The free cameras: flight in units a second, orbit in radians a second.
    static constexpr float kDefaultSpeed = 3.0f;
    static constexpr float kDefaultTurnSpeed = 0.5235988f;
    static constexpr float kAnchorEditSpeed = 1.0f;
    // Bookmarks: nine keys to a page, twenty pages; mode 5 marks an empty one.
    static constexpr int32_t kBookmarksPerPage = 9;
    static constexpr int32_t kBookmarkPages = 20;
    static constexpr int32_t kEmptyBookmark = 5;
    static constexpr uint32_t kScriptVersion = 2;
    // One stored view. The room and the attached object are kept by id and looked up when the
    // view is recalled, so a bookmark of another mission never reaches freed memory.
    struct CameraBookmark {
        int32_t mMode = kEmptyBookmark;
        KvVector3 mPosition;
        KvQuaternion mOrientation;
        int32_t mRoomId = -1;
        float mFov = 1.0f;
        float mTargetFov = 1.0f;
        float mZoom = 1.0f;
        uint8_t mAttached = 0;
        int32_t mAttachedId = -1;
        KvVector3 mAnchorOffset;
        KvQuaternion mRelativeOrientation;
    };

    // One sine oscillator of a shake, rumble or mount vibration; periods in seconds.
    struct Oscillator {
        float mSideAmplitude = 0.0f;
        float mSidePeriod = 0.0f;
        float mUpAmplitude = 0.0f;
        float mUpPeriod = 0.0f;
    };
    static constexpr int32_t kBankSize = 3;

    // The mount vibration is drawn from the game's generator; `random` stands in for it in tests.
    // The display manager gets the start view.
    SimCamera();
    explicit SimCamera(KvRandom& random);
    ~SimCamera() override;
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    // The message handlers with the message manager, at priority 0.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    void ProcessMessage(KvGameMessage* message) override;
    void HandleFollow(KvGameMessage* message);
    void HandleZoomStep(KvGameMessage* message);
    void HandleZoomPreset(KvGameMessage* message);

    // The frame step; nothing on a dedicated server.
    void Update();
    // On map load: the display draws the world scene from the room at the camera, else the
    // scene's first room, and the camera moves to that room's centre. False without any room.
    bool SetScene(KvSimScene* scene);
    // Around the drawing of a frame.
    void PreRender();
    void Render();
    void PostRender();

    void NextMode();
    void SetMode(int32_t mode);
    int32_t GetMode() const { return mMode; }
    // A new soldier (null for none) gets a fresh cinema cut.
    void SetFollowed(OruSimController* controller);
    // The followed soldier if his object is still there, else null.
    OruSimController* GetFollowed() const;
    int32_t GetFollowedId() const { return mFollowedId; }
    // The soldier whose aim spread drives the reticle; null (the default) means the followed one.
    void SetReticleSource(OruSimController* controller);
    OruSimController* GetReticleSource() const;
    // The object a chase or ghost camera hangs on; null for none.
    void SetAttachedTo(OruSimController* controller);
    OruSimController* GetAttachedTo() const;

    void Turn(float amount);
    void Look(float amount);

    // ---- the chase and ghost cameras ----
    // Message 499: attach to what the camera looks at, or let go; 501: the anchor back on the
    // attached object's eyes.
    void HandleAttach(KvGameMessage* message);
    void HandleReanchor(KvGameMessage* message);
    void UpdateChase();
    void UpdateGhost();
    bool IsAttached() const { return mAttached != 0; }
    const KvVector3& GetAnchorOffset() const { return mAnchorOffset; }
    const KvQuaternion& GetRelativeOrientation() const { return mRelativeOrientation; }
    float GetSpeed() const { return mSpeed; }
    void SetSpeed(float speed) { mSpeed = speed; }
    float GetTurnSpeed() const { return mTurnSpeed; }
    void SetTurnSpeed(float speed) { mTurnSpeed = speed; }

    // ---- bookmarks and camera scripts ----
    // The list and its page belong to no mission.
    static std::vector<CameraBookmark>& Bookmarks();
    static int32_t GetBookmarkPage();
    static void SetBookmarkPage(int32_t page);
    // Messages 490 to 498: store the view (while recording) or recall it; 502 and 503 turn the page.
    void HandleBookmark(KvGameMessage* message);
    void HandleBookmarkPage(KvGameMessage* message);
    // The file a typed script name stands for: lower case, ".csp" added, in the game's folder.
    // False for a name that is not a bare file name (a path, "..").
    static bool MakeScriptFileName(const KvString& typed, KvString& fileName);
    // The bookmark list as a camera script: u32 version 2, u32 count, then each bookmark.
    static void WriteScript(KvBinaryWriter& out);
    // The whole script is read before anything changes: false (logged) for a damaged one.
    static bool ReadScript(KvBinaryReader& in, std::vector<CameraBookmark>& bookmarks);
    // The list to or from the file of the first game folder; false when nothing was written or
    // read.
    static bool SaveScript(const KvString& fileName);
    static bool LoadScript(const KvString& fileName);
    // "extraviews", "savecamerascript", "loadcamerascript", "cameraspeed", "cameraturnspeed".
    static void RegisterScriptCommands();

    // Shake, rumble and the gun-mount vibration.
    void Shake(float strength, float duration, float period);
    // The new rumble's handle, or -1 when a stronger rumble of another owner runs.
    int32_t StartRumble(float strength, float period, int32_t ownerHandle);
    void StopRumble(int32_t handle);
    // Stops whatever rumble runs, whoever started it (the console's "rumbleoff").
    void StopAnyRumble() { StopRumble(mRumbleHandle); }
    // "boom", "rumbleon" and "rumbleoff" on the simulation manager's camera; idempotent.
    static void RegisterConsoleCommands();

    const KvVector3& GetPosition() const { return mPosition; }
    void SetPosition(const KvVector3& position) { mPosition = position; }
    const KvVector3& GetDirection() const { return mDirection; }
    const KvQuaternion& GetOrientation() const { return mOrientation; }
    void SetOrientation(const KvQuaternion& orientation) { mOrientation = orientation; }
    float GetFov() const { return mFov; }
    float GetTargetFov() const { return mTargetFov; }
    float GetZoom() const { return mZoom; }
    void SetExtraViews(bool on) { mExtraViews = on ? 1 : 0; }
    bool HasExtraViews() const { return mExtraViews != 0; }
    // The room the camera stands in, null for none.
    KvSimRoom* GetRoom() const { return mRoom; }
    void SetRoom(KvSimRoom* room) { mRoom = room; }
    // The observer's own night-vision toggle, for when nobody's eyes are used.
    uint8_t GetViewFlag() const { return mNightVision; }
    void SetViewFlag(uint8_t flag) { mNightVision = flag; }
    bool IsRecordingBookmarks() const { return mRecordBookmarks != 0; }
    bool IsEditingAnchor() const { return mEditAnchor != 0; }
    int32_t GetUpdateCount() const { return mUpdateCount; }

    bool IsShaking() const { return mShakeOn != 0; }
    bool IsRumbling() const { return mRumbleOn != 0; }
    float GetShakeRemaining() const { return mShakeRemaining; }
    float GetShakeDuration() const { return mShakeDuration; }
    const Oscillator* GetShakeBank() const { return mShakeBank; }
    const Oscillator* GetRumbleBank() const { return mRumbleBank; }
    int32_t GetRumbleHandle() const { return mRumbleHandle; }
    float GetRumbleStrength() const { return mRumbleStrength; }
    // The cinema camera's current shot kind (0 to 5; 6 before the first cut).
    int32_t GetShot() const { return mShot; }
    float GetLastCutTime() const { return mLastCutTime; }
    // The soldier the AI's debug reticule follows, by object id; -1 for none.
    void SetReticuleSubject(int32_t objectId) { mReticuleSubject = objectId; }
    int32_t GetReticuleSubject() const { return mReticuleSubject; }

private:
    int32_t mReticuleSubject = -1;
    static bool IsObserving();
    static bool IsDedicatedServer();
    static float GameTime();
    static float FrameTime();

    void UpdateView();
    void UpdateFirstPerson(OruSimController& followed, ISimHuman& human);
    void PlaceAlong(OruSimController& followed, ISimHuman& human, const KvVector3& from,
                    const KvVector3& axis, float distance);
    void UpdateCinema(OruSimController& followed, ISimHuman& human);
    // The cinema camera's cut: true when a shot was taken; `camera` and `room` get its place.
    bool CutCinema(OruSimController& followed, ISimHuman& human, const KvVector3& eye, const KvVector3& toEye,
                   KvVector3& camera, KvSimRoom*& room);
    void UpdateShake();
    void UpdateRumble();
    void UpdateMountVibration();
    void UpdateFireModeIndicator(ISimHuman& human);
    void FillBank(Oscillator* bank, float strength, float period);
    // The free cameras' shared steps: the six keys along three axes into mMoveStep, and the room
    // that follows the camera from `from`.
    void StepKeys(const KvVector3& forward, const KvVector3& right, const KvVector3& up, float step,
                  KvVector3& moved) const;
    void TrackRoom(const KvVector3& from);
    void RecallBookmark(const CameraBookmark& bookmark);
    float Draw();
    void Offset(const KvVector3& offset);

    KvRandom* mRandom = nullptr;
    int32_t mFollowedId = -1;
    int32_t mReticleSourceId = -1;
    uint8_t mModelWasShown = 0;
    KvVector3 mPosition;
    KvQuaternion mOrientation;
    KvSimRoom* mRoom = nullptr;
    float mFov = kDefaultFov;
    uint8_t mExtraViews = 0;
    uint8_t mKeyForward = 0;
    uint8_t mKeyBackward = 0;
    uint8_t mKeyLeft = 0;
    uint8_t mKeyRight = 0;
    uint8_t mKeyUp = 0;
    uint8_t mKeyDown = 0;
    uint8_t mEditAnchor = 0;
    uint8_t mRecordBookmarks = 0;
    uint8_t mAttached = 0;
    int32_t mAttachedId = -1;
    KvVector3 mAnchorOffset;
    KvQuaternion mRelativeOrientation;
    int32_t mMode = kModeFirstPerson;
    KvVector3 mMoveStep;
    KvVector3 mDirection;
    KvVector3 mUp{0.0f, 0.0f, 1.0f};
    KvVector3 mViewAxis;
    float mZoom = 1.0f;
    uint8_t mNightVision = 0;
    uint8_t mNeedCut = 1;
    float mLastCutTime = 0.0f;
    int32_t mShot = 6;
    float mTargetFov = kDefaultFov;
    KvVector3 mLastLookTarget{FLT_MAX, FLT_MAX, FLT_MAX};
    uint8_t mShakeOn = 0;
    uint8_t mRumbleOn = 0;
    Oscillator mShakeBank[kBankSize];
    Oscillator mRumbleBank[kBankSize];
    float mShakeRemaining = 0.0f;
    float mShakeDuration = 0.0f;
    int32_t mRumbleHandle = -1;
    float mRumbleStrength = 0.0f;
    int32_t mRumbleCounter = 0;
    Oscillator mMountBank[kBankSize];
    int32_t mUpdateCount = 0;
    float mSpeed = kDefaultSpeed;
    float mTurnSpeed = kDefaultTurnSpeed;
};
