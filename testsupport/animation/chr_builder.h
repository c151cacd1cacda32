#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "testsupport/foundation/byte_builder.h"

class KvBinaryReader;
class KvGeometryObject;

// The model record the tests put in CHR files: a vertex count and the positions. The world
// scene's model reader is not what these tests are about.
bool TsReadTestModelRecord(KvBinaryReader& in, KvGeometryObject& model);

// Builds binary CHR files: head word, model record, node tree and an optional skin section.
class TsChrBuilder {
public:
    struct Node {
        std::string name;
        KvVector3 position;
        KvQuaternion rotation;
        std::vector<uint32_t> links;
        std::vector<Node> children;
        // Another kind writes only the kind, the two unused fields and the name.
        uint32_t kind = 37;
    };
    struct Influence {
        std::string bone;
        float weight = 0.0f;
    };
    struct SkinVertex {
        uint32_t vertex = 0;
        std::vector<Influence> influences;
    };

    TsChrBuilder& Model(std::vector<KvVector3> vertices);
    TsChrBuilder& Root(Node root);
    // One mesh entry of the skin section; the first call starts the section.
    TsChrBuilder& SkinMesh(std::vector<SkinVertex> vertices);
    // A model record in another form (the real model file's, for the sample data).
    TsChrBuilder& ModelRecord(const TsBytes& record);

    TsBytes Build() const;

    // The binary string form: capacity, text, terminator.
    static void String(TsBytes& out, const std::string& text);

private:
    static void WriteNode(TsBytes& out, const Node& node);

    TsBytes mModel;
    Node mRoot;
    bool mHasRoot = false;
    std::vector<std::vector<SkinVertex>> mSkin;
};
