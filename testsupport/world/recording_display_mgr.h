#pragma once

// Header-only: a display manager that hands out model nodes and texture handles and records,
// in order, what it is asked to do with them. Installed as the display manager for its lifetime.

#include <memory>
#include <string>
#include <vector>

#include "framework/interfaces/display_mgr_interface.h"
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
    // Handles count from 1 in the order asked for.
    uint32_t GetTextureHandle(const KvString& modelFile, const KvString& textureName) override {
        if (mNoDisplay) {
            return 0;
        }
        mTextures.push_back(textureName.Chars() ? textureName.Chars() : "");
        mCalls.push_back("GetTextureHandle " + Text(modelFile) + " " + mTextures.back());
        return static_cast<uint32_t>(mTextures.size());
    }
    void ReplaceTexture(const KvString& modelFile, uint32_t handle, const KvString& textureName) override {
        mCalls.push_back("ReplaceTexture " + Text(modelFile) + " " + std::to_string(handle) + " " +
                         Text(textureName));
    }
    using IOruDisplayMgr::ReleaseTexture;
    void ReleaseTexture(uint32_t handle) override {
        if (handle) {
            mCalls.push_back("ReleaseTexture " + std::to_string(handle));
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

    // With it no node or texture is made, as on a machine without a display.
    bool mNoDisplay = false;
    std::vector<std::unique_ptr<TsRecordingModelNode>> mNodes;
    // The texture names asked for; a handle is its name's place here plus 1.
    std::vector<std::string> mTextures;
    std::vector<std::string> mCalls;

private:
    static std::string Text(const KvString& text) { return text.Chars() ? text.Chars() : ""; }

    IOruDisplayMgr* mPrevious;
};
