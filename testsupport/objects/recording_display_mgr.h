#pragma once

// Header-only: a display manager that hands out model nodes, characters whose parts load as
// empty models, and texture layers, and records, in order, what it is asked to do with them.
// Installed as the display manager for its lifetime.

#include <memory>
#include <string>
#include <vector>

#include "animation/character/motion_manager.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "render/layers/render_layer.h"
#include "render/objects/geometry_object.h"
#include "world/render/world_object.h"

// A model node that records the models attached to it and the nodes added below it.
class TsRecordingModelNode final : public IKvNode {
public:
    KvVector3 GetLocalPosition() const override { return {}; }
    KvQuaternion GetLocalOrientation() const override { return {}; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    void AttachModel(const KvString& modelFile) override {
        mModels.push_back(modelFile.Chars() ? modelFile.Chars() : "");
    }
    void AddChild(IKvNode* child) override { mChildren.push_back(child); }

    std::vector<std::string> mModels;
    std::vector<IKvNode*> mChildren;
    bool mReleased = false;
};

// Stands for a texture the display handed out: nothing draws with it.
class TsRecordedLayer final : public KvRenderLayer {
public:
    TsRecordedLayer() : KvRenderLayer(kTextureC) {}
    KvRenderLayer* GetPrototype() const override { return nullptr; }
    bool Read(KvBinaryReader&) override { return false; }
    bool Write(KvBinaryWriter&) const override { return false; }
};

class TsRecordingDisplayMgr;

// Every part it loads is an empty model of the display's, known by the file it came from.
class TsRecordingCharacter final : public MotionManager {
public:
    explicit TsRecordingCharacter(TsRecordingDisplayMgr& display)
        : MotionManager(2, KvVector3(0.01f, 0.01f, 0.01f)), mDisplay(display) {}
    bool LoadCharacterCHR(const KvString& file, int32_t slot, bool weighted) override;

private:
    TsRecordingDisplayMgr& mDisplay;
};

class TsRecordingDisplayMgr final : public OruDefaultDisplayMgr {
public:
    TsRecordingDisplayMgr() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~TsRecordingDisplayMgr() { gIOruDisplayMgr = mPrevious; }
    TsRecordingDisplayMgr(const TsRecordingDisplayMgr&) = delete;
    TsRecordingDisplayMgr& operator=(const TsRecordingDisplayMgr&) = delete;

    // The nodes stay until the manager goes, so a test may look at them once given back.
    IKvNode* CreateNode() override {
        if (mNoDisplay) {
            return nullptr;
        }
        mNodes.push_back(std::make_unique<TsRecordingModelNode>());
        return mNodes.back().get();
    }
    void ReleaseModelNode(IKvNode* node) override {
        if (TsRecordingModelNode* found = Find(node)) {
            found->mReleased = true;
            mCalls.push_back("ReleaseModelNode " + std::to_string(Index(node)));
        }
    }
    IMotionManager* CreateMotionManager() override {
        return mNoDisplay ? nullptr : new TsRecordingCharacter(*this);
    }
    // A model the display's characters load; it outlives them.
    KvGeometryObject* MakeModel(const KvString& file) {
        mModels.push_back(std::make_unique<KvGeometryObject>());
        mModelFiles.push_back(Text(file));
        return mModels.back().get();
    }
    // Layers count from 1 in the order made.
    KvRenderLayer* CloneTextureFrom(KvGeometryObject* model, const KvString& fileName,
                                    const KvString& textureName) override {
        mCalls.push_back("CloneTextureFrom " + ModelText(model) + " " + Text(fileName) + " " +
                         Text(textureName));
        if (mNoDisplay || !model) {
            return nullptr;
        }
        mLayers.push_back(std::make_unique<TsRecordedLayer>());
        return mLayers.back().get();
    }
    void SetModelTexture(KvGeometryObject* model, KvRenderLayer* layer,
                         const KvString& textureName) override {
        mCalls.push_back("SetModelTexture " + ModelText(model) + " " + LayerText(layer) + " " +
                         Text(textureName));
    }
    void ReplaceModelTexture(KvGeometryObject* model, KvRenderLayer* newLayer,
                             KvRenderLayer* oldLayer) override {
        mCalls.push_back("ReplaceModelTexture " + ModelText(model) + " " + LayerText(newLayer) + " " +
                         LayerText(oldLayer));
    }
    using IOruDisplayMgr::ReleaseTexture;
    void ReleaseTexture(KvRenderLayer* layer) override {
        if (layer) {
            mCalls.push_back("ReleaseTexture " + LayerText(layer));
        }
    }

    TsRecordingModelNode* Find(const IKvNode* node) const {
        for (const auto& made : mNodes) {
            if (made.get() == node) {
                return made.get();
            }
        }
        return nullptr;
    }
    // The node's place in the order made, or -1.
    int Index(const IKvNode* node) const {
        for (size_t i = 0; i < mNodes.size(); ++i) {
            if (mNodes[i].get() == node) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // The layer's place in the order made plus 1; 0 for none of them.
    int LayerNumber(const KvRenderLayer* layer) const {
        for (size_t i = 0; i < mLayers.size(); ++i) {
            if (mLayers[i].get() == layer) {
                return static_cast<int>(i + 1);
            }
        }
        return 0;
    }

    // With it no node, character or layer is made, as on a machine without a display.
    bool mNoDisplay = false;
    std::vector<std::unique_ptr<TsRecordingModelNode>> mNodes;
    std::vector<std::unique_ptr<KvGeometryObject>> mModels;
    // The file each of mModels was loaded from.
    std::vector<std::string> mModelFiles;
    std::vector<std::unique_ptr<TsRecordedLayer>> mLayers;
    std::vector<std::string> mCalls;

private:
    static std::string Text(const KvString& text) { return text.Chars() ? text.Chars() : ""; }
    std::string ModelText(const KvGeometryObject* model) const {
        for (size_t i = 0; i < mModels.size(); ++i) {
            if (mModels[i].get() == model) {
                return mModelFiles[i];
            }
        }
        return model ? "?" : "none";
    }
    std::string LayerText(const KvRenderLayer* layer) const { return std::to_string(LayerNumber(layer)); }

    IOruDisplayMgr* mPrevious;
};

inline bool TsRecordingCharacter::LoadCharacterCHR(const KvString& file, int32_t slot, bool weighted) {
    (void)weighted;
    return SetSlotModel(slot, mDisplay.MakeModel(file));
}
