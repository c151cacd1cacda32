/*
 * Assembles character file bytes for tests and reads back the plain model record they can carry.
 * The setters only store parts, so the model, root and skin may be given in any order, and Build
 * writes them in the one order the format has. A root or skin that was not given leaves no bytes
 * behind.
 */
#include "testsupport/animation/chr_builder.h"

#include "foundation/streams/binary_reader.h"
#include "render/objects/geometry_object.h"

bool TsReadTestModelRecord(KvBinaryReader& in, KvGeometryObject& model) {
    const uint32_t count = in.ReadU32();
    // One position takes 12 bytes, three 32-bit floats. A refused count returns before the resize,
    // so the model keeps the positions it had.
    if (!in.CheckCount(count, 12, 1u << 16)) {
        return false;
    }
    model.mPositions.resize(count);
    for (KvVector3& p : model.mPositions) {
        p.x = in.ReadF32();
        p.y = in.ReadF32();
        p.z = in.ReadF32();
    }
    return in.Ok();
}

TsChrBuilder& TsChrBuilder::Model(std::vector<KvVector3> vertices) {
    // Starting from fresh bytes makes a second call replace the earlier record instead of adding
    // to it.
    mModel = TsBytes();
    mModel.U32(static_cast<uint32_t>(vertices.size()));
    for (const KvVector3& v : vertices) {
        mModel.F32(v.x).F32(v.y).F32(v.z);
    }
    return *this;
}

TsChrBuilder& TsChrBuilder::ModelRecord(const TsBytes& record) {
    mModel = record;
    return *this;
}

TsChrBuilder& TsChrBuilder::Root(Node root) {
    mRoot = std::move(root);
    mHasRoot = true;
    return *this;
}

TsChrBuilder& TsChrBuilder::SkinMesh(std::vector<SkinVertex> vertices) {
    mSkin.push_back(std::move(vertices));
    return *this;
}

void TsChrBuilder::String(TsBytes& out, const std::string& text) {
    // The terminator counts in the length: "node" is written as 5, its four characters and a zero
    // byte.
    out.U32(static_cast<uint32_t>(text.size() + 1)).Str(text).U8(0);
}

void TsChrBuilder::WriteNode(TsBytes& out, const Node& node) {
    out.U32(node.kind);
    String(out, "node");
    out.U32(0);
    String(out, node.name);
    // Any other kind ends its record here.
    if (node.kind != 37) {
        return;
    }
    out.F32(node.position.x).F32(node.position.y).F32(node.position.z);
    out.F32(node.rotation.x).F32(node.rotation.y).F32(node.rotation.z).F32(node.rotation.w);
    out.U32(static_cast<uint32_t>(node.links.size()));
    for (uint32_t link : node.links) {
        out.U32(link);
    }
    out.U32(static_cast<uint32_t>(node.children.size()));
    for (const Node& child : node.children) {
        // Each child's whole subtree goes out before its next sibling; the counts written ahead of
        // the links and children take the place of end markers.
        WriteNode(out, child);
    }
}

TsBytes TsChrBuilder::Build() const {
    TsBytes out;
    out.U32(1);
    out.Append(mModel);
    if (mHasRoot) {
        WriteNode(out, mRoot);
    }
    if (!mSkin.empty()) {
        String(out, "skin");
        out.U32(static_cast<uint32_t>(mSkin.size()));
        for (const auto& mesh : mSkin) {
            String(out, "mesh");
            out.U32(static_cast<uint32_t>(mesh.size()));
            for (const SkinVertex& v : mesh) {
                out.U32(v.vertex).U32(static_cast<uint32_t>(v.influences.size()));
                for (const Influence& i : v.influences) {
                    String(out, i.bone);
                    out.F32(i.weight);
                }
            }
        }
    }
    return out;
}
