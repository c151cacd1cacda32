#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/world/posable_node.h"

// A node of a hand-made model: its pose, its named children (found at any depth), its helper
// points and its box; what a vehicle's model carries for the object that shows it.
class TsModelNode final : public TsPosableNode {
public:
    bool GetBoundingBox(KvBoundingBox& box) const override {
        box = mBox;
        return true;
    }
    IKvNode* FindNamedNode(const KvString& name) override {
        for (auto& [childName, child] : mChildren) {
            if (name.EqualsChars(childName.c_str())) {
                return child.get();
            }
            if (IKvNode* below = child->FindNamedNode(name)) {
                return below;
            }
        }
        return nullptr;
    }
    TsModelNode& Add(const std::string& name, const KvVector3& position = KvVector3()) {
        auto child = std::make_unique<TsModelNode>();
        child->mParent = this;
        child->mPosition = position;
        TsModelNode& made = *child;
        mChildren.emplace_back(name, std::move(child));
        return made;
    }

    KvBoundingBox mBox{KvVector3(-2.0f, -1.0f, 0.0f), KvVector3(2.0f, 1.0f, 2.0f)};
    std::vector<std::pair<std::string, std::unique_ptr<TsModelNode>>> mChildren;
};
