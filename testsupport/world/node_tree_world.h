#pragma once

#include <vector>

#include "world/render/world_interface.h"

// A model node of a hand-made tree: its property text, whether collision set-up passes it over,
// its children and the collision meshes directly under it.
class TsTreeNode final : public IKvNode {
public:
    KvVector3 GetLocalPosition() const override { return {}; }
    KvQuaternion GetLocalOrientation() const override { return {}; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    KvString GetPropertyText() const override { return mText; }
    bool IsCollisionSkipped() const override { return mSkipped; }

    KvString mText{""};
    bool mSkipped = false;
    std::vector<TsTreeNode*> mChildren;
    std::vector<KvCollisionModel*> mMeshes;
};

// The world interface of such trees, installed for its lifetime.
class TsNodeTreeWorld final : public IKvWorldInterface {
public:
    TsNodeTreeWorld() : mPrevious(gKvWorldInterface) { gKvWorldInterface = this; }
    ~TsNodeTreeWorld() { gKvWorldInterface = mPrevious; }
    TsNodeTreeWorld(const TsNodeTreeWorld&) = delete;
    TsNodeTreeWorld& operator=(const TsNodeTreeWorld&) = delete;

    void GetNodeMeshes(IKvNode* node, KvArray<KvCollisionModel*>& out, bool recursive) const override {
        const auto* tree = static_cast<const TsTreeNode*>(node);
        for (KvCollisionModel* mesh : tree->mMeshes) {
            out.Add(mesh);
        }
        if (recursive) {
            for (TsTreeNode* child : tree->mChildren) {
                GetNodeMeshes(child, out, true);
            }
        }
    }
    void GetNodeChildren(IKvNode* node, KvArray<IKvNode*>& out) const override {
        for (TsTreeNode* child : static_cast<const TsTreeNode*>(node)->mChildren) {
            out.Add(child);
        }
    }

private:
    IKvWorldInterface* mPrevious;
};
