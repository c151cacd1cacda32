#pragma once

#include <memory>

#include "animation/nodes/animated_node.h"
#include "scene/objects/node.h"

// A door leaf under its frame with a plain node between an animated hatch and its lid: three
// animated records in a saved game, one of them below a node that is not animated.
inline std::unique_ptr<KvNode> FzMakeNodeAnimationTree() {
    auto animated = [](const char* name, float end, float rate) {
        auto node = std::make_unique<AnimatedNode>();
        node->mName = name;
        node->controller.minimum = 0.0f;
        node->controller.maximum = end;
        node->controller.rate = rate;
        return node;
    };
    auto root = std::make_unique<KvNode>();
    root->mName = "frame";
    root->AddChild(animated("leaf", 2.0f, 1.0f));
    auto plain = std::make_unique<KvNode>();
    std::unique_ptr<AnimatedNode> hatch = animated("hatch", 4.0f, 2.0f);
    hatch->AddChild(animated("lid", 1.5f, 0.5f));
    plain->AddChild(std::move(hatch));
    root->AddChild(std::move(plain));
    return root;
}
