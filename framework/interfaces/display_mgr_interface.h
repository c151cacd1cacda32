#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/string.h"

// A model the inventory views show; only the display manager looks inside.
class DedServerScript;
class OruInventoryModel;
class IKvNode;
class IMotionManager;
class KvCamera;
class KvBinaryReader;
class KvGeometryObject;
struct KvMaterialRecord;
class KvBinaryWriter;
class KvFileName;
class KvManager;
class KvRenderLayer;
class KvRenderRoom;
class KvWString;
class KvWorldCamera;
class PlatWindow;
struct KvColor;
struct KvQuaternion;
struct KvVector3;
struct PlatEvent;

// What the framework asks of the display manager: the game window, its size, the frame's end,
// the fog and the screenshots.
class IKvDisplayMgr {
public:
    virtual KvManager* AsManager() = 0;
    // Opens the game window (windowed whatever the options say when `forceWindowed`), makes the
    // renderer and the cameras; 0, or a code (-1 for the window or the renderer) with nothing of
    // them left behind.
    virtual int32_t Initialize(const char* title, bool forceWindowed) = 0;
    // What happened to the window, for the renderer; true until the display is initialised.
    virtual bool HandleWindowMessage(const PlatEvent& event) = 0;
    // Null before Initialize, after Terminate, and on a machine that shows nothing.
    virtual PlatWindow* GetWindow() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual bool IsFullScreen() const = 0;
    virtual bool IsWindowed() const = 0;
    // Colour bytes 0 to 255, start and end in metres.
    virtual void SetFog(bool on, uint32_t red, uint32_t green, uint32_t blue, float start, float end) = 0;
    // The renderer's frames so far; 0 without one.
    virtual uint32_t GetFrameCount() const = 0;
    // Messages 190 and then 191, to every machine of the game.
    virtual void PostDisplayChanged() = 0;
    // The world camera's zoom; 0 without one.
    virtual float GetCameraZoom() const = 0;
    // The next free "ScreenShot<n>.bmp" of the current folder gets the frame.
    virtual void TakeScreenshot() = 0;
    // The frame-rate line and the statistics layout for the game's state, then a new cleared
    // frame.
    virtual void ApplyStateRenderSettings() = 0;
    // Shows the frame.
    virtual void EndFrame() = 0;

protected:
    ~IKvDisplayMgr() = default;
};

// Until a display manager is wired: no window, no frame, nothing shown.
class KvDefaultDisplayMgr final : public IKvDisplayMgr {
public:
    static KvDefaultDisplayMgr& Instance();

    KvManager* AsManager() override { return nullptr; }
    int32_t Initialize(const char* /*title*/, bool /*forceWindowed*/) override { return -1; }
    bool HandleWindowMessage(const PlatEvent& /*event*/) override { return true; }
    PlatWindow* GetWindow() const override { return nullptr; }
    int32_t GetWidth() const override { return 0; }
    int32_t GetHeight() const override { return 0; }
    bool IsFullScreen() const override { return false; }
    bool IsWindowed() const override { return true; }
    void SetFog(bool /*on*/, uint32_t /*red*/, uint32_t /*green*/, uint32_t /*blue*/, float /*start*/,
                float /*end*/) override {}
    uint32_t GetFrameCount() const override { return 0; }
    void PostDisplayChanged() override {}
    float GetCameraZoom() const override { return 0.0f; }
    void TakeScreenshot() override {}
    void ApplyStateRenderSettings() override {}
    void EndFrame() override {}
};

// Never null: the default until the composition root wires the display manager.
extern IKvDisplayMgr* gIKvDisplayMgr;

// What lower layers ask of the display manager.
class IOruDisplayMgr {
public:
    // The model of an inventory entry, or null (logged) when it cannot be loaded. Each handle
    // handed out is given back once with ReleaseInventoryItemModel.
    virtual OruInventoryModel* LoadInventoryItemModel(const KvString& fileName, uint8_t flag,
                                                      uint8_t option) = 0;
    // Null is ignored.
    virtual void ReleaseInventoryItemModel(OruInventoryModel* model) = 0;
    // The size of the display in pixels.
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const { return 0; }
    // tan(default fov / 2) / tan(current fov / 2); 0 while there is no view.
    virtual float GetCameraZoom() const = 0;
    // After every device restore and video-mode change.
    virtual void OnDisplayChanged() {}
    // Shows a loading step's progress between the steps of a mission load.
    virtual void RefreshLoading() {}
    // ---- what the options screen changes at once; without a display nothing changes ----
    // The display's gamma, 0.1 to 0.9.
    virtual void SetGamma(float gamma) { (void)gamma; }
    // The details and the video mode of the live options, the mode of the size given; false when
    // the display refused the mode and kept its own.
    virtual bool ApplyVideoSettings(uint32_t width, uint32_t height) {
        (void)width, (void)height;
        return true;
    }
    // The texture detail of a category (0 level, 1 character, 2 effect, 3 interface), its loaded
    // textures made again at that detail with `reload`.
    virtual void SetTextureDetail(uint32_t category, int32_t level, bool reload) {
        (void)category, (void)level, (void)reload;
    }
    // Whether textures are made with mip levels when their files have none.
    virtual void SetDefaultMipMapping(bool on) { (void)on; }
    // Whether textures are compressed on the device; the loaded ones it changes are made again.
    virtual void SetTextureCompression(bool on) { (void)on; }
    // Whether the mission's HUD is drawn under the menus.
    virtual void SetHudShown(bool on) { (void)on; }
    // The number of the frame being made; 0 while nothing is drawn.
    virtual uint32_t GetFrameNumber() const { return 0; }
    // Gives back a texture handle a model was given; 0 is ignored.
    virtual void ReleaseTexture(uint32_t handle) { (void)handle; }
    // ---- the models a controller shows; without a display there are none ----
    // A new empty model node, the caller holding one reference to it; null when nothing is shown.
    virtual IKvNode* CreateNode() { return nullptr; }
    // Gives back the caller's reference to a node it created; null is ignored.
    virtual void ReleaseModelNode(IKvNode* node) { (void)node; }
    // ---- the textures of loaded models; without a display there are none to change ----
    // Each part whose texture has a "<name>_night.kvb" beside it shows that instead; the others keep
    // theirs.
    virtual void ApplyNightTextures(KvGeometryObject* model) { (void)model; }
    // Each part showing a night texture that names its day texture shows the day texture again.
    virtual void ApplyDayTextures(KvGeometryObject* model) { (void)model; }
    // A layer showing the file with the stage settings of the first part that shows `textureName`,
    // the caller holding one reference (given back with ReleaseTexture); null when no part shows
    // that texture.
    virtual KvRenderLayer* CloneTextureFrom(KvGeometryObject* model, const KvString& fileName,
                                            const KvString& textureName) {
        (void)model, (void)fileName, (void)textureName;
        return nullptr;
    }
    KvRenderLayer* CloneHeadTexture(KvGeometryObject* model, const KvString& fileName) {
        return CloneTextureFrom(model, fileName, KvString("head.kvb"));
    }
    // The first part showing `textureName` (or the old layer's texture) shows the layer instead.
    virtual void SetModelTexture(KvGeometryObject* model, KvRenderLayer* layer, const KvString& textureName) {
        (void)model, (void)layer, (void)textureName;
    }
    virtual void ReplaceModelTexture(KvGeometryObject* model, KvRenderLayer* newLayer,
                                     KvRenderLayer* oldLayer) {
        (void)model, (void)newLayer, (void)oldLayer;
    }
    // Null is ignored.
    virtual void ReleaseTexture(KvRenderLayer* layer) { (void)layer; }
    virtual void SetFog(bool on, uint32_t red, uint32_t green, uint32_t blue, float nearDistance,
                        float farDistance) {
        (void)on, (void)red, (void)green, (void)blue, (void)nearDistance, (void)farDistance;
    }

    // Whether LoadPobModel can give nodes at all; a machine that shows nothing (a dedicated server)
    // answers false, so a model that gives no node there is no failed load.
    virtual bool ShowsModels() const { return false; }
    // A model file's node, the caller owning it; null when it does not load or nothing is shown.
    virtual IKvNode* LoadPobModel(const KvString& fileName) {
        (void)fileName;
        return nullptr;
    }
    // The longest animation of the node's tree in seconds, starting from `length`: the largest
    // float for one that loops. Without a display there is none to lengthen it.
    virtual void GetTreeAnimationLength(IKvNode* node, float& length) { (void)node, (void)length; }
    virtual void SetAnimationTime(IKvNode* node, float time) { (void)node, (void)time; }
    // The node's animation state in a saved game; without a display there is none to keep.
    virtual void WriteNodeAnimationState(KvBinaryWriter& out, IKvNode* node) { (void)out, (void)node; }
    virtual void ReadNodeAnimationState(KvBinaryReader& in, IKvNode* node) { (void)in, (void)node; }
    // The first named point of the model whose name holds `name` (case-sensitive), with the node
    // it hangs under; sub-nodes only with `recurse`. Without a display there are no models.
    virtual bool FindNamedPoint(IKvNode* node, const KvString& name, KvString& foundName, KvVector3& position,
                                KvQuaternion& orientation, IKvNode*& owner, bool recurse) {
        (void)node, (void)name, (void)foundName, (void)position, (void)orientation, (void)owner,
            (void)recurse;
        return false;
    }
    // The nodes of the tree below `node` (itself included) that hold a light whose name holds
    // `text` (case-sensitive), each once, in tree order, appended. Without a display there are none.
    virtual void CollectLightNodes(IKvNode* node, const KvString& text, std::vector<IKvNode*>& out) {
        (void)node, (void)text, (void)out;
    }
    // The model the node shows (its first drawable child); null for none.
    virtual KvGeometryObject* GetNodeModel(IKvNode* node) {
        (void)node;
        return nullptr;
    }
    // The map's tagged model nodes become objects through the node callbacks; without a display
    // there are no map models.
    virtual void CreateMapObjects() {}
    // A new character animation object on the shared motions, the caller owning it; null when
    // there is no display manager.
    virtual IMotionManager* CreateMotionManager() { return nullptr; }
    // The HUD's progress ring: an action's progress (0 to 1) and icon under a new handle, which
    // the caller then shows; showing or hiding takes only the last handle given. Without a HUD
    // there is none.
    virtual int32_t ShowProgressIndicator(float progress, int32_t icon) {
        (void)progress, (void)icon;
        return -1;
    }
    virtual void HideProgressIndicator(bool visible, int32_t handle) { (void)visible, (void)handle; }

    // ---- the model-node callbacks of the map load: model and parent pass through untouched ----
    using PrepareNodeCallback = void (*)(void* model, IKvNode* node);
    using CreateNodeCallback = void (*)(void* model, IKvNode* node, bool mapFlag, void* parent);
    virtual void SetNodeCallbackA(CreateNodeCallback callback) { (void)callback; }
    virtual void SetNodeCallbackB(PrepareNodeCallback callback) { (void)callback; }
    // The stored callback for each child node; without a display there are no models to walk.
    virtual void ForEachTaggedNodeA(void* model, IKvNode* node, bool mapFlag, void* parent) {
        (void)model, (void)node, (void)mapFlag, (void)parent;
    }
    virtual void ForEachTaggedNodeB(void* model, IKvNode* node) { (void)model, (void)node; }

    // The surface record of a stated surface id, or with -1 of the texture of the geometry's
    // sub-mesh: (geometry, surface id, sub-mesh, out record, out face code), false without one.
    using SurfaceSoundLookup = bool (*)(KvGeometryObject* geometry, int32_t surfaceId, int32_t subMesh,
                                        const KvMaterialRecord*& record, uint32_t& faceCode);
    // Null until the display manager, which keeps the surface sound table, is wired.
    virtual SurfaceSoundLookup GetSurfaceSoundLookup() const { return nullptr; }

    // The camera of what is drawn flat over the frame (the interface, screen effects), its
    // viewport the whole frame; null while nothing is drawn.
    virtual KvCamera* GetOverlayCamera() const { return nullptr; }
    // The heads-up view shows the player looking through binoculars.
    virtual bool IsBinocularViewRaised() const { return false; }

    // ---- the render camera and the view drawn from it; without a display nothing is drawn ----
    // Back to the origin, unturned, drawing to 1000; the reticle goes.
    virtual void ResetCamera() {}
    virtual void SetCameraPosition(const KvVector3& position) { (void)position; }
    virtual void SetCameraLookDirection(const KvVector3& direction) { (void)direction; }
    virtual void SetCameraUpDirection(const KvVector3& up) { (void)up; }
    virtual void SetCameraOrientation(const KvQuaternion& orientation) { (void)orientation; }
    // Radians; the zoom ratio follows tan(default / 2) / tan(fov / 2).
    virtual void SetFieldOfView(float fov) { (void)fov; }
    // The room the view is drawn from; null for none.
    virtual void SetCameraRoom(KvRenderRoom* room) { (void)room; }
    // The world scene is what the camera draws.
    virtual void AttachCameraToWorld() {}
    virtual void SetLetterbox(bool on) { (void)on; }
    virtual void ApplyCamera() {}
    virtual void RenderFrame(bool noFollowed) { (void)noFollowed; }
    // A whole frame of the world alone, every room drawn, begun and ended here.
    virtual void RenderSceneOnly() {}
    virtual void CreateReticleView() {}
    // The viewed soldier's aim spread, 0 (settled) to 1 (widest), and whether it has settled.
    virtual void UpdateReticleView(float spread, bool settled) { (void)spread, (void)settled; }
    // Kind 0 single, 1 burst, 2 no gun, 3 automatic.
    virtual void SetWeaponPanelSelection(uint8_t slot, int32_t kind) { (void)slot, (void)kind; }
    // The rectangle the mini map is drawn into, in normalised screen units (0 to 1 across and
    // down); false while there is no view to draw it on.
    virtual bool GetMapRect(float& top, float& left, float& right, float& bottom) const {
        (void)top, (void)left, (void)right, (void)bottom;
        return false;
    }

    // ---- the server's rotation script, kept for the whole run; without a display there is none ----
    virtual DedServerScript* GetServerScript() { return nullptr; }
    virtual bool LoadServerScript(KvFileName& name) {
        (void)name;
        return false;
    }
    virtual bool SaveServerScript(KvFileName& name) {
        (void)name;
        return false;
    }
    virtual void AnnounceServerScript(bool apply) { (void)apply; }
    virtual void SetRotation(int32_t nextMapType, int32_t repetitions, const std::vector<int16_t>& missions,
                             int32_t position) {
        (void)nextMapType, (void)repetitions, (void)missions, (void)position;
    }
    virtual void SetRotationFromSettings(const std::vector<int16_t>& missions, int32_t position) {
        (void)missions, (void)position;
    }
    virtual void SetScriptLoaded(bool on) { (void)on; }
    virtual bool IsScriptLoaded() const { return false; }

    // ---- what the UI's managers ask of the display ----
    // A game that shows nothing has no HUD to add a line to and no world camera to look through.
    virtual void AddHudMessage(const KvWString& text, const KvColor& color) { (void)text, (void)color; }
    virtual KvWorldCamera* GetWorldCamera() const { return nullptr; }

protected:
    ~IOruDisplayMgr() = default;
};

// Until a display manager is wired: no display, no view, and nothing to show a model on.
class OruDefaultDisplayMgr : public IOruDisplayMgr {
public:
    static OruDefaultDisplayMgr& Instance();

    OruInventoryModel* LoadInventoryItemModel(const KvString& fileName, uint8_t flag,
                                              uint8_t option) override;
    void ReleaseInventoryItemModel(OruInventoryModel* model) override { (void)model; }
    int32_t GetWidth() const override { return 0; }
    float GetCameraZoom() const override { return 0.0f; }
};

// Never null: the default until the composition root wires the display manager.
extern IOruDisplayMgr* gIOruDisplayMgr;
