#pragma once

#include "foundation/strings/string.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "display/display_mgr.h"
#include "display/hud/message_list.h"
#include "display/inventory_model_cache.h"
#include "foundation/maths/vector.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "state/ded_server_script.h"

class KvFileName;
class OruHudLeaderboard;
class OruHudMapOverlay;
class OruHudProgressIndicator;
class OruHudReticle;
class OruHudSoldierPanel;
class OruHudWeaponPanel;
class OruLabelWorld;
class KvGameMessage;
class KvNode;
class MotionTable;
class KvRenderBatch;
class KvSurface;

// The view the simulation camera hands the display each frame; the render camera draws from it
// once the world's drawing takes it up.
struct OruCameraView {
    KvVector3 mPosition;
    KvVector3 mDirection{1.0f, 0.0f, 0.0f};
    KvVector3 mUp{0.0f, 0.0f, 1.0f};
    float mFov = 1.5707964f;
    KvRenderRoom* mRoom = nullptr;
    uint8_t mLetterbox = 0;
    uint8_t mWorldScene = 0;
    // How many positions were handed over: one a frame while a soldier is followed.
    uint32_t mPositionCount = 0;
};

// The engine's display manager: over the framework's window, renderer and cameras, the frame of
// the world, the models the game shows and the device resets.
class OruDisplayMgr : public KvDisplayMgr, public IOruDisplayMgr {
public:
    explicit OruDisplayMgr(int32_t creationArgument);
    ~OruDisplayMgr() override;

    // The framework's window, renderer and cameras (a dedicated server's draws nothing), then the
    // texture options; the framework's result.
    using KvDisplayMgr::Initialize;
    int32_t Initialize(const char* title);
    // The start of every frame: the frame-rate line and the statistics layout set from the game
    // state and the options, then the renderer's BeginFrame and Clear.
    void BeginFrame() { ApplyStateRenderSettings(); }
    // Between BeginFrame and EndFrame: the render state from its defaults, then each scene
    // batch swayed by the foliage wind and drawn in world space. The world camera is updated and
    // its see-through queue emptied before the scene and drawn after it; while a world scene
    // exists it stands where the simulation camera's view puts it, in that view's room, and shows
    // the scene: the sky's step, the visibility pass, the drawing, and the sun's flare last.
    void Update() override;
    // The frame the simulation camera asks for once a frame; without the HUD, reticle and labels
    // when it follows no soldier.
    void RenderFrame(bool noHud) override;
    // A whole frame of the world scene alone, from the simulation camera's view: every room is
    // drawn (and stays so), no effects, HUD or text.
    void RenderSceneOnly() override;
    void ApplyFog(bool on);
    // The batches drawn every frame; the caller keeps them and takes them out before they go.
    // The world scene draws its own batches once it exists.
    void AddSceneBatch(KvRenderBatch* batch);
    void RemoveSceneBatch(KvRenderBatch* batch);
    // While on, each batch sways on one frame in three.
    static void SetSwayThrottle(bool on) { sSwayThrottle = on ? 1 : 0; }
    static void ToggleSwayThrottle() { sSwayThrottle = sSwayThrottle ? 0 : 1; }
    static bool IsSwayThrottled() { return sSwayThrottle != 0; }
    // The window's focus (game message 154): losing it suspends the renderer; regaining it resets
    // the device, with the device resources released before and restored after.
    int32_t RegisterHandlers() override;
    void HandleWindowFocus(KvGameMessage* message);
    // The key actions and game messages the display hears beside its own: the wire frame (107),
    // the HUD switch (112), the screenshot (111), the sun's fresh look (23, 25, 26), the orders to
    // every team (221 to 226), the loading line (68).
    void ProcessMessage(KvGameMessage* message) override;
    // Leaving the main state 6 makes the HUD's parts new; the HUD is hidden in state 7.
    void OnGameStateChanging(KvGameMessage* message) override;
    // Back to the shell: no old lines, no board, no debugging labels.
    void OnMessage125(KvGameMessage* message) override;
    // Called after every device restore and mode change; the display itself does nothing then.
    void OnDisplayChanged() override {}
    // A screenshot asked for by its key is taken here, after the frame is drawn, and logged with
    // where the camera stood.
    void EndFrame() override;
    int32_t GetFillMode() const { return mFillMode; }
    bool IsHudVisible() const { return mHudVisible != 0; }
    bool IsScreenshotRequested() const { return mScreenshotRequested != 0; }
    // The texture manager's detail for a category (0 level, 1 character, 2 effect, 3 interface):
    // level 0 drops two mip levels and marks the lowest detail, 1 drops one, any other none.
    void SetTextureDetail(uint32_t category, int32_t level, bool reload) override;
    void SetDefaultMipMapping(bool on) override;
    void SetTextureCompression(bool on) override;
    // Mip-mapping, its bias (kept within -10 to 0), the four texture details, compression and
    // gamma from the options.
    void ApplyGraphicsOptions();
    // The box of a metre-wide square round the point, as the frame of `width` x `height` shows it:
    // (left, top, right, bottom); false, with `rect` untouched, behind the camera or within 1 m.
    bool ProjectUnitBox(int32_t width, int32_t height, const KvVector3& point, int32_t rect[4]) const;
    // Details and the video mode from the options; a new mode releases the device's resources
    // around the change and lays the HUD out again.
    bool ApplyVideoSettings(uint32_t width, uint32_t height) override;
    void SetGamma(float gamma) override;
    void SetHudShown(bool on) override { mHudVisible = on ? 1 : 0; }
    bool IsDeviceResetInProgress() const { return mDeviceResetInProgress != 0; }
    // A text line for the players' screens (478), kept and added to the HUD's messages: an id of
    // 0xFFFFFFFF stands for the message's own text, any other is looked up in the string tables.
    void HandleTextLine(KvGameMessage* message);
    // In the HUD's default yellow, or the colour given.
    void AddHudMessage(const KvWString& text);
    void AddHudMessage(const KvWString& text, const KvColor& color) override;
    KvWorldCamera* GetWorldCamera() const override { return KvDisplayMgr::GetWorldCamera(); }
    // The simulation camera's selected slot and fire mode; the first one builds the weapon panel.
    void SetWeaponPanelSelection(uint8_t slot, int32_t kind) override;
    OruHudMessageList& GetHudMessages() { return mHudMessages; }
    // Null until the first selection.
    OruHudWeaponPanel* GetWeaponPanel() const { return mWeaponPanel.get(); }
    OruHudSoldierPanel* GetSoldierPanel() const { return mSoldierPanel.get(); }
    OruHudProgressIndicator* GetProgressIndicator() const { return mProgressIndicator.get(); }
    OruHudMapOverlay* GetMapOverlay() const { return mMapOverlay.get(); }
    OruHudLeaderboard* GetLeaderboard() const { return mLeaderboard.get(); }
    // 506 holds the board up while its key is down; 125 takes it down.
    void HandleLeaderboard(KvGameMessage* message);
    // Null before CreateReticleView and after ResetCamera.
    OruHudReticle* GetReticle() const { return mReticle.get(); }
    // The HUD over the drawn world, through the overlay camera: the messages, or the leaderboard
    // while it is held up in a multiplayer game; the soldier and weapon panels and the map; the
    // progress ring while an action runs or else the reticle (not over a full-screen map); then
    // the labels. The reticle, the debugging names and the surface readout stay with the HUD
    // hidden.
    void DrawHud();
    // The steps of the HUD, in the order a frame may take them.
    enum HudPart : uint8_t {
        kHudLeaderboard,
        kHudMessages,
        kHudSoldierPanel,
        kHudWeaponPanel,
        kHudMap,
        kHudProgressRing,
        kHudReticle,
        kHudLabels,
    };
    // ---- the reticle: made by the simulation camera, updated by it each frame ----
    void CreateReticleView() override;
    void UpdateReticleView(float spread, bool settled) override;
    // The reticle is built again at its next update.
    void MarkReticleViewDirty();
    bool IsReticleViewMode0() const;
    bool IsReticleViewMode3() const;
    // A soldier of the viewer's side was under the reticle when the last frame was drawn.
    bool IsFriendlyTarget() const { return mFriendlyTarget != 0; }
    // Where the labels read the game; the running managers' unless a test answers for them.
    void SetLabelWorld(const OruLabelWorld* world);
    // The point through the main camera, as fractions of the screen's width and height; false
    // without a camera or a size.
    bool ProjectToScreenFraction(const KvVector3& point, float& x, float& y) const;
    uint32_t GetTextLineId() const { return mTextLineId; }
    const KvString& GetTextLine() const { return mTextLine; }
    // The dynamic buffers of the flat drawables, which a reset would leave dangling. Virtual: the
    // window's focus may come back while they are away, in the middle of a mode change.
    virtual void ReleaseDeviceResources();
    // The palettes again; the drawables make their buffers at their next draw.
    void RestoreDeviceResources();
    bool ResetDevice();
    // A new size, colour and depth: the renderer's mode is changed (with vsync) when any differs
    // or vsync is off. The new size is kept only when the renderer took it.
    bool SetDisplayMode(uint32_t width, uint32_t height, uint32_t colorBits, uint32_t depthBits);
    // While on, each frame counts how often every pixel is drawn and shows that instead.
    void SetOverdrawView(bool on) { mOverdrawView = on ? 1 : 0; }
    // The renderer's toggles by console command: "perf", "ToggleShowPerfCounters",
    // "ToggleShowFrameRate" and the page toggles. Made on the first call; idempotent.
    static void RegisterConsoleCommands();
    // The motions every character made by CreateMotionManager plays; the caller keeps the table.
    void SetMotionTable(MotionTable* motions) { mMotionTable = motions; }
    // Axis convention 2, a hundredth of a unit per file unit.
    IMotionManager* CreateMotionManager() override;
    // ---- the face textures of the models the menus show ----
    // A handle of the texture file for a model's material "head.kvb", given back with
    // ReleaseTexture; 0 without a renderer or when the file does not load.
    uint32_t GetHeadTexture(KvGeometryObject* model, const KvString& fileName);
    // The model shows the new texture wherever it showed the old one; nothing when either is none.
    void SwapTexture(KvGeometryObject* model, uint32_t newTexture, uint32_t oldTexture);
    // The model's material of that name shows the texture.
    void ApplyTexture(KvGeometryObject* model, uint32_t texture, const KvString& materialName);
    // A handle not held (0, or given back already) is ignored.
    void ReleaseTexture(uint32_t handle) override;
    KvSurface* GetModelTexture(uint32_t handle) const;
    // ---- the textures of the item and character models, by the layers that show them ----
    void ApplyNightTextures(KvGeometryObject* model) override;
    void ApplyDayTextures(KvGeometryObject* model) override;
    KvRenderLayer* CloneTextureFrom(KvGeometryObject* model, const KvString& fileName,
                                    const KvString& textureName) override;
    void ReplaceModelTexture(KvGeometryObject* model, KvRenderLayer* newLayer,
                             KvRenderLayer* oldLayer) override;
    void SetModelTexture(KvGeometryObject* model, KvRenderLayer* layer, const KvString& textureName) override;
    void ReleaseTexture(KvRenderLayer* layer) override;
    // 640 x 480 until a mode change sets another size.
    int32_t GetWidth() const override { return KvDisplayMgr::GetWidth(); }
    int32_t GetHeight() const override { return KvDisplayMgr::GetHeight(); }
    KvCamera* GetOverlayCamera() const override { return KvDisplayMgr::GetOverlayCamera(); }
    void SetFog(bool on, uint32_t red, uint32_t green, uint32_t blue, float start, float end) override {
        KvDisplayMgr::SetFog(on, red, green, blue, start, end);
    }
    float GetCameraZoom() const override { return KvDisplayMgr::GetCameraZoom(); }
    float GetFieldOfView() const;
    // The HUD map's rectangle, which the mini map fits its lines into.
    bool GetMapRect(float& top, float& left, float& right, float& bottom) const override;
    OruInventoryModel* LoadInventoryItemModel(const KvString& fileName, uint8_t flag,
                                              uint8_t option) override;
    void ReleaseInventoryItemModel(OruInventoryModel* model) override { mInventoryModels.Release(model); }

    // The map's model nodes as the render world reports them, walked with the map's node
    // callbacks: each tagged node becomes its object.
    void SetNodeCallbackA(CreateNodeCallback callback) override { mCreateNode = callback; }
    void SetNodeCallbackB(PrepareNodeCallback callback) override { mPrepareNode = callback; }
    void ForEachTaggedNodeA(void* model, IKvNode* node, bool mapFlag, void* parent) override;
    void ForEachTaggedNodeB(void* model, IKvNode* node) override;
    void CreateMapObjects() override;
    // A map object's animation is its node's own, played on every machine alike, so a dedicated
    // server's doors swing as the players' do.
    void GetTreeAnimationLength(IKvNode* node, float& length) override;
    void SetAnimationTime(IKvNode* node, float time) override;
    // A saved game's state of the tree's animated nodes; a short one fails the reader, logged.
    void WriteNodeAnimationState(KvBinaryWriter& out, IKvNode* node) override;
    void ReadNodeAnimationState(KvBinaryReader& in, IKvNode* node) override;
    bool FindNamedPoint(IKvNode* node, const KvString& name, KvString& foundName, KvVector3& position,
                        KvQuaternion& orientation, IKvNode*& owner, bool recurse) override;
    void CollectLightNodes(IKvNode* node, const KvString& text, std::vector<IKvNode*>& out) override;
    KvGeometryObject* GetNodeModel(IKvNode* node) override;

    // ---- model nodes ----
    // A node of a model file where a renderer draws: the file's tree for a POB file, else the
    // cache's shared model below a new node; null (the reader's line) when the file does not
    // load. Character models (.kvm) come through CreateMotionManager, not here: a model the display
    // gives no node for is no failed load (ShowsModels stays false).
    IKvNode* LoadPobModel(const KvString& fileName) override;
    // The surface sound table's, which the manager makes with itself and frees with itself.
    SurfaceSoundLookup GetSurfaceSoundLookup() const override;
    // An empty node where a renderer draws, for a soldier's model: a character model attached to
    // it is drawn through the soldier's character, not loaded; null without a renderer.
    IKvNode* CreateNode() override;
    // The last reference destroys the node, taken off the node it hangs under first; the nodes
    // below it that were made here are taken off it and wait for their own release. A node not
    // made here is logged and left alone.
    void ReleaseModelNode(IKvNode* node) override;
    uint32_t GetModelNodeCount() const { return static_cast<uint32_t>(mModelNodes.size()); }

    // The simulation camera's view; the reticle goes with it.
    void ResetCamera() override;
    void SetCameraPosition(const KvVector3& position) override {
        mCameraView.mPosition = position;
        ++mCameraView.mPositionCount;
    }
    void SetCameraLookDirection(const KvVector3& direction) override { mCameraView.mDirection = direction; }
    void SetCameraUpDirection(const KvVector3& up) override { mCameraView.mUp = up; }
    // A new field of view zooms the main camera by tan(base / 2) / tan(fov / 2).
    void SetFieldOfView(float fov) override;
    void SetCameraRoom(KvRenderRoom* room) override { mCameraView.mRoom = room; }
    void AttachCameraToWorld() override { mCameraView.mWorldScene = 1; }
    void SetLetterbox(bool on) override { mCameraView.mLetterbox = on ? 1 : 0; }
    const OruCameraView& GetCameraView() const { return mCameraView; }

    // The progress ring of a timed action: a new handle, which the caller then shows.
    int32_t ShowProgressIndicator(float progress, int32_t icon) override;
    void HideProgressIndicator(bool visible, int32_t handle) override;

    // ---- the server's rotation, kept for the whole run ----
    // The name moves into the server-script folder; when no such file is there, "default.ass"
    // of that folder is read instead and the name says so. False when the script did not load;
    // a file that does not read leaves the script as it was.
    bool LoadServerScript(KvFileName& name) override;
    // Into the server-script folder; false when the file cannot be written.
    bool SaveServerScript(KvFileName& name) override;
    // Advances the rotation: on the server with `apply`, its options are asked for and the next
    // mission is locked.
    void AnnounceServerScript(bool apply) override;
    // The rotation rebuilt over the missions (data manager indexes) from the position on, with the
    // lobby's settings first; the second takes the next-map type and repetitions from the record.
    void SetRotation(int32_t nextMapType, int32_t repetitions, const std::vector<int16_t>& missions,
                     int32_t position) override {
        mServerScript.BuildFromMissionList(nextMapType, repetitions, missions, position);
    }
    void SetRotationFromSettings(const std::vector<int16_t>& missions, int32_t position) override {
        mServerScript.BuildFromGameInfo(missions, position);
    }
    DedServerScript* GetServerScript() override { return &mServerScript; }
    // The folder of the server scripts and settings files; empty without the state manager's.
    static KvString GetScriptFolder();
    void SetScriptLoaded(bool on) override { mScriptLoaded = on; }
    bool IsScriptLoaded() const override { return mScriptLoaded; }

protected:
    // One step of the HUD; DrawHud decides which are taken and in what order.
    virtual void DrawHudPart(HudPart part);

private:
    OruHudMessageList mHudMessages;
    std::unique_ptr<OruHudProgressIndicator> mProgressIndicator;
    std::unique_ptr<OruHudSoldierPanel> mSoldierPanel;
    std::unique_ptr<OruHudMapOverlay> mMapOverlay;
    std::unique_ptr<OruHudLeaderboard> mLeaderboard;
    std::unique_ptr<OruHudWeaponPanel> mWeaponPanel;
    std::unique_ptr<OruHudReticle> mReticle;
    uint8_t mFriendlyTarget = 0;
    const OruLabelWorld* mLabelWorld;
    int32_t mFillMode = 2;
    uint8_t mHudVisible = 1;
    uint8_t mScreenshotRequested = 0;
    uint8_t mDeviceResetInProgress = 0;
    void RecreateHudParts();
    void PostTeamOrder(uint16_t id);
    void PostLoadingLines();
    DedServerScript mServerScript;
    bool mScriptLoaded = false;
    uint32_t mTextLineId = 0xFFFFFFFFu;
    KvString mTextLine{""};
    OruCameraView mCameraView;
    MotionTable* mMotionTable = nullptr;
    // The surfaces behind the face texture handles, at handle - 1; null where given back.
    std::vector<KvSurface*> mModelTextures;
    // The simulation camera's view onto the world camera, with its room when the room is one of
    // the world scene's.
    void PlaceWorldCamera();
    // How much of the sun the world hides, looked at now and then, handed to the sky.
    void UpdateSky(const KvCamera& camera);
    // 0 clear to 1 hidden, from the simulation camera's place through its room.
    float MeasureSunOcclusion(const KvCamera& camera, const KvVector3& towardsSun) const;
    // The next frame looks at the sun at once, and its flare takes the answer without fading.
    void ForgetSunSample();
    void DrawWorldScene();
    static constexpr float kNoSunSample = -100.0f;
    // The pass a lit inventory model is drawn in, white, over the world.
    static constexpr uint32_t kOverlayPass = 3;
    // The texture category the swapped-in textures load under, and what stands in for every one of
    // them once "eviltwin" is typed.
    static constexpr uint32_t kCharacterTextures = 1;
    static constexpr const char* kEvilTwinTexture = "eviltwin.kvb";
    static constexpr float kSunSampleInterval = 0.2f;
    // What stands between the view and the sun is looked for with the sight ray's extra mask.
    static constexpr uint32_t kSunOcclusionMask = 16;
    // Past the head the eye sits in, and short of a wall the face is pressed to.
    static constexpr float kSunRayClearance = 0.3f;
    float mSunSampleTime = kNoSunSample;
    uint8_t mSunSampled = 0;
    uint8_t mFrameRendered = 0;

    static uint8_t sSwayThrottle;

    int32_t mCreationArgument;
    uint8_t mOverdrawView = 0;
    std::vector<KvRenderBatch*> mSceneBatches;
    OruInventoryModelCache mInventoryModels;
    PrepareNodeCallback mPrepareNode = nullptr;
    CreateNodeCallback mCreateNode = nullptr;
    // Every node handed out and not yet given back for the last time.
    std::vector<std::unique_ptr<KvNode>> mModelNodes;
    void DestroyModelNodes();
    KvNode* AdoptModelNode(std::unique_ptr<KvNode> node);
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruDisplayMgr* gOruDisplayMgr;
