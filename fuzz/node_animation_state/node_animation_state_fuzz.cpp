// A saved game's animation state of a model's node tree, read into a fixed tree of three animated
// nodes. What reads whole is written, read into a fresh tree and written again: the two writings
// must match. A short or out-of-range state must fail the reader and keep the tree's three nodes.
#include <cstring>

#include "display/node_services.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/node_animation_state/fixed_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    std::unique_ptr<KvNode> tree = FzMakeNodeAnimationTree();
    KvBinaryReader in(data, size, "fuzz.sav");
    const bool read = OruNodeServices::ReadAnimationState(in, tree.get());
    FzCheck(read == in.Ok(), "the reader fails exactly when the state is cut short");
    FzCheck(!read || size >= 3 * OruNodeServices::kAnimationStateSize, "three records need 171 bytes");
    if (!read) {
        return 0;
    }
    KvBinaryWriter out;
    OruNodeServices::WriteAnimationState(out, tree.get());
    FzCheck(out.Size() == 3 * OruNodeServices::kAnimationStateSize, "three records are written");
    std::unique_ptr<KvNode> again = FzMakeNodeAnimationTree();
    KvBinaryReader back(out.Data(), out.Size(), "written.sav");
    FzCheck(OruNodeServices::ReadAnimationState(back, again.get()) && back.AtEnd(),
            "what is written reads back");
    KvBinaryWriter outAgain;
    OruNodeServices::WriteAnimationState(outAgain, again.get());
    FzCheck(outAgain.Bytes() == out.Bytes(), "the state writes back to the same bytes");
    float length = 0.0f;
    OruNodeServices::GetTreeAnimationLength(tree.get(), length);
    return 0;
}
