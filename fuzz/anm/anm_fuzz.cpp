// An ANM file read into a small tree of animated nodes ("lid", "door" and a plain "body"). What
// reads is written again for the animated nodes; that writing reads back into a fresh tree and
// writes the same bytes.
#include <memory>
#include <vector>

#include "animation/nodes/animated_node.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "scene/files/anm_loader.h"
#include "scene/files/anm_writer.h"
#include "scene/objects/node.h"

namespace {

struct FzTree {
    FzTree() {
        for (const char* name : {"lid", "door"}) {
            auto* node = new AnimatedNode();
            node->mName = name;
            root.AddChild(static_cast<KvTransformObject*>(node));
            animated.push_back(node);
        }
        auto* body = new KvNode();
        body->mName = "body";
        root.AddChild(static_cast<KvTransformObject*>(body));
    }
    std::vector<uint8_t> Written(const ANMLoader& loader) const {
        KvBinaryWriter out;
        KvANMWriter::Write(out, loader.mHeaderValue1, loader.mHeaderValue2,
                           {animated.begin(), animated.end()}, 0);
        return out.Take();
    }
    KvNode root;
    std::vector<const KvNode*> animated;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    FzTree tree;
    ANMLoader loader;
    KvBinaryReader in(data, size, "fuzz.anm");
    if (loader.Parse(in, KvString("fuzz.anm"), &tree.root)) {
        const std::vector<uint8_t> first = tree.Written(loader);
        FzTree again;
        ANMLoader reader;
        KvBinaryReader back(first.data(), first.size(), "written.anm");
        FzCheck(reader.Parse(back, KvString("written.anm"), &again.root) && back.AtEnd(),
                "a written animation reads back whole");
        FzCheck(again.Written(reader) == first, "an animation writes back to the same bytes");
    }
    return 0;
}
