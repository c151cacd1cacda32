/*
 * Reads a character from a text of braces and tokens and leaves a finished model, with an optional
 * skeleton, in the loader. LoadCharacterText fetches the file and passes it to ReadCharacterText,
 * which runs a TextReader over the tokens and then the mesh assembly. The reader writes straight
 * into the loader's fields, so a text that breaks off leaves them half filled, and the failure
 * path calls Discard. Bones have to be read before the mesh nodes, because linked vertex groups
 * look them up by name in the bone table.
 */
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "animation/files/axis_convention.h"
#include "animation/files/character_loader.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/text/stream_tokenizer.h"
#include "platform/files/read_file.h"
#include "render/objects/geometry_object.h"

namespace {

// Colours are kept to what 8 bits hold: the integer part of value x 255, in 255ths.
float QuantizeChannel(float value) {
    // For 0.5 the product is 127.5, cut to 127, which gives about 0.498. Equal steps give
    // identical bits, and the grouping of vertices relies on that when it compares colours
    // exactly.
    return std::trunc(value * 255.0f) * (1.0f / 255.0f);
}

KvString JoinPath(const KvString& directory, const char* name) {
    // An unallocated or empty directory yields the bare name. A separator is added only where none
    // ends the directory, so "data" and "data\" give the same path.
    std::string path = directory.IsAllocated() ? directory.Chars() : "";
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path += '\\';
    }
    path += name;
    return KvString(path.c_str());
}

} // namespace

// A reader with one token of lookahead, held in mToken. Block readers are entered with their tag
// as the current token, and most end on their closing brace, so the caller calls Next before
// testing for the following block. ReadMatrix differs and moves past its brace. The loader, the
// stream and the directory string are held by reference or pointer and must outlive the reader.
class CharacterLoader::TextReader {
public:
    TextReader(CharacterLoader& loader, std::istream& text, const KvString& directory)
        : mLoader(loader), mTokens(&text), mDirectory(directory) {}

    bool Read(bool readSkeleton) {
        if (!Next()) {
            return false;
        }
        if (Begins("MeshTransform")) {
            if (!ReadMeshTransform() || !Next()) {
                return false;
            }
        }
        if (readSkeleton) {
            if (!Begins("Node")) {
                KvLog("CharacterLoader: ", mLoader.mSource, " holds no skeleton");
                return false;
            }
            mLoader.ownedRoot = ReadBone(nullptr, 0);
            if (!mLoader.ownedRoot || mLoader.mFailed) {
                return false;
            }
            mLoader.rootBone = mLoader.ownedRoot.get();
            // The bindings need to exist before ReadBody runs, since linked vertex groups add
            // vertices to this slot of the bones.
            mLoader.rootBone->AllocateBindings(mLoader.mSlotCount);
            if (!Next()) {
                return false;
            }
        } else {
            // Without the flag, all tokens before the first Material are passed over, a skeleton
            // included, so no bone is registered. A text with no Material fails here.
            while (!Begins("Material")) {
                if (!Next()) {
                    return false;
                }
            }
        }
        return ReadBody();
    }

private:
    bool Next() {
        if (!mTokens.NextToken()) {
            // An empty token marks the end of the text; ReadBone relies on it after ReadMatrix,
            // which returns nothing.
            mToken.clear();
            return false;
        }
        mToken = mTokens.Token();
        return true;
    }
    bool Expect(const char* text) { return Next() && mToken == text; }
    bool Begins(const char* tag) const {
        // This is a prefix test, so "KvMatrix" also accepts "KvMatrix43". An empty token matches
        // none of the tags.
        return mToken.compare(0, std::char_traits<char>::length(tag), tag) == 0;
    }
    bool Int(int32_t& out) {
        if (!Next()) {
            return false;
        }
        // A token that is not a number reads as 0. Values beyond 32 bits are clamped instead of
        // wrapped: 3000000000 becomes 2147483647.
        const long long value = std::strtoll(mToken.c_str(), nullptr, 10);
        out = static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
        return true;
    }
    bool Num(float& out) {
        if (!Next()) {
            return false;
        }
        out = static_cast<float>(std::strtod(mToken.c_str(), nullptr));
        return true;
    }
    bool Nums(float* out, int count) {
        for (int i = 0; i < count; ++i) {
            if (!Num(out[i])) {
                return false;
            }
        }
        return true;
    }
    bool SkipInt() {
        int32_t unused;
        return Int(unused);
    }
    KvVector3 Convert(const float* v) const {
        return ConvertAxes(mLoader.axisConvention, KvVector3(v[0], v[1], v[2]));
    }
    // A count that would not fit the geometry fails the file before anything is sized by it.
    bool Count(int32_t& out, const char* what) {
        if (!Int(out)) {
            return false;
        }
        // A negative count is treated as an empty list and does not fail the file.
        if (out < 0) {
            out = 0;
        }
        if (static_cast<uint32_t>(out) > KvGeometryObject::kMaxPositions) {
            KvLog("CharacterLoader: ", mLoader.mSource, " names ", out, " ", what, ", more than ",
                  KvGeometryObject::kMaxPositions);
            return false;
        }
        return true;
    }

    bool ReadMeshTransform() {
        float v[7];
        if (!Expect("{") || !SkipInt() || !Nums(v, 3)) {
            return false;
        }
        // Only this translation is kept. The numbers after it are read into the same array merely
        // to move past them to the closing brace.
        mLoader.offset = Convert(v);
        return SkipInt() && Nums(v, 4) && SkipInt() && Nums(v, 7) && Expect("}");
    }

    std::unique_ptr<SkeletonBone> Fail() {
        // A null bone alone is ambiguous, because ReadBone also returns null where a list of
        // children ends. The flag tells a failure apart from that, and each level of the recursion
        // tests it.
        mLoader.mFailed = true;
        return nullptr;
    }

    // Reads the bone whose Node token is current, then its children, then its following siblings.
    // A current closing brace means there is no bone here: the call returns null and leaves the
    // brace, which ends the enclosing bone. Depth grows along siblings as well as children, so a
    // root's first child is at depth 1 and its second at depth 2, and kMaxNodeDepth limits the
    // whole recursion.
    std::unique_ptr<SkeletonBone> ReadBone(SkeletonBone* parent, int32_t depth) {
        if (Begins("}")) {
            return nullptr;
        }
        if (depth >= kMaxNodeDepth) {
            KvLog("CharacterLoader: the bones of ", mLoader.mSource, " nest deeper than ", kMaxNodeDepth);
            return Fail();
        }
        auto bone = std::make_unique<SkeletonBone>();
        bone->parent = parent;
        if (!Next()) {
            return Fail();
        }
        bone->name = KvString(mToken.c_str());
        if (!mLoader.RegisterBone(*bone)) {
            return Fail();
        }
        // Numbers follow reading order, parents before children and a bone's subtree before its
        // next sibling. The root gets 0 and its first child 1.
        bone->index = mLoader.boneCount++;
        float p[3];
        float q[4];
        float unused[7];
        if (!Expect("{") || !SkipInt() || !Nums(p, 3) || !SkipInt() || !Nums(q, 4) || !SkipInt() ||
            !Nums(unused, 7)) {
            return Fail();
        }
        const KvVector3 position = Convert(p);
        // Scaling comes after the axis conversion, so scale is given in the converted axes.
        bone->localPosition = {position.x * mLoader.scale.x, position.y * mLoader.scale.y,
                               position.z * mLoader.scale.z};
        const KvVector3 axis = Convert(q);
        // The vector part is converted like a position and then negated, while the scalar part
        // stays. A quaternion of 0 0.6 0 0.8 gives y = -0.6 and w = 0.8 where the conversion
        // leaves the axes alone.
        bone->localRotation = KvQuaternion(-axis.x, -axis.y, -axis.z, q[3]);

        if (!Next()) {
            return Fail();
        }
        KvMatrix43 matrix;
        if (Begins("KvMatrix")) {
            ReadMatrix(matrix);
            // The matrix block may break off and still be accepted, but not because the text has
            // ended.
            if (mToken.empty()) {
                return Fail();
            }
        }
        // This must be set before the children are read, because each child multiplies its own
        // matrix onto its parent's finished one.
        bone->bindMatrix = parent ? Multiply(parent->bindMatrix, matrix) : matrix;

        bone->firstChild = ReadBone(bone.get(), depth + 1);
        if (mLoader.mFailed) {
            return nullptr;
        }
        // The root looks for no siblings. It stops on its own closing brace, and Read steps on
        // from there.
        if (parent) {
            if (!Next()) {
                return Fail();
            }
            bone->nextSibling = ReadBone(parent, depth + 1);
            if (mLoader.mFailed) {
                return nullptr;
            }
        }
        return bone;
    }

    // Leaves the token after the block current; a block that breaks off keeps what it read and
    // leaves the token where it broke off current.
    void ReadMatrix(KvMatrix43& matrix) {
        if (!Next() || mToken != "{") {
            return;
        }
        for (float& element : matrix.m) {
            if (!Next()) {
                return;
            }
            char* end = nullptr;
            const double value = std::strtod(mToken.c_str(), &end);
            // No digits were consumed, so this token is no number. It stays current and the
            // remaining elements keep their values; if it is a closing brace, ReadBone then takes
            // it as the end of the bone.
            if (end == mToken.c_str()) {
                return;
            }
            element = static_cast<float>(value);
        }
        if (Next() && mToken == "}") {
            Next();
        }
    }

    // The parent's matrix acts first: p x parent x own.
    static KvMatrix43 Multiply(const KvMatrix43& first, const KvMatrix43& second) {
        KvMatrix43 out;
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 3; ++col) {
                // Rows 0 to 2 hold the rotation part and row 3 the translation. The second
                // translation enters as if by a fourth column of 0, 0, 0, 1: a first translation
                // of 1 2 3 and an unrotated second of 10 0 0 give 11 2 3.
                float sum = row == 3 ? second.m[9 + col] : 0.0f;
                for (int k = 0; k < 3; ++k) {
                    sum += first.m[row * 3 + k] * second.m[k * 3 + col];
                }
                out.m[row * 3 + col] = sum;
            }
        }
        return out;
    }

    // Materials come first, then mesh nodes, each with its face groups and then its linked vertex
    // groups. Materials have to precede the nodes because faces are checked against the list read
    // so far. Reading ends successfully at the first token after a node that does not start
    // another one.
    bool ReadBody() {
        while (Begins("Material")) {
            if (!ReadMaterial() || !Next()) {
                return false;
            }
        }
        while (Begins("Node")) {
            if (!ReadMeshHeader() || !ReadAttributes() || !Next()) {
                return false;
            }
            while (Begins("FaceGroup")) {
                if (!ReadFaceGroup() || !Next()) {
                    return false;
                }
            }
            // The current token is the brace that closes Mesh; what follows is a linked group or
            // the brace that closes the node.
            if (!Next()) {
                return false;
            }
            while (Begins("LinkedXform")) {
                if (!ReadLinkedXform() || !Next()) {
                    return false;
                }
            }
            // The end of the text is a normal finish here, after a complete node, while at earlier
            // points it fails the file.
            if (!Next()) {
                return true;
            }
        }
        return true;
    }

    void Color(KvColor& out, const float* v) const {
        out = KvColor(QuantizeChannel(v[0]), QuantizeChannel(v[1]), QuantizeChannel(v[2]), 1.0f);
    }

    bool ReadMaterial() {
        // Records are appended in file order, and that position is the material number used by the
        // face groups.
        CharacterMaterialRecord& record = mLoader.materials.emplace_back();
        float c[9];
        float numbers[3];
        int32_t flag = 0;
        if (!Next()) {
            return false;
        }
        record.name = KvString(mToken.c_str());
        if (!Expect("{") || !Nums(c, 9) || !Nums(numbers, 3) || !Int(flag)) {
            return false;
        }
        Color(record.ambient, c);
        Color(record.diffuse, c + 3);
        Color(record.specular, c + 6);
        // White replaces the ambient colour read from the text, for plain and textured materials
        // alike.
        record.ambient = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
        for (int i = 0; i < 3; ++i) {
            record.numbers[i] = numbers[i];
        }
        record.flag = flag != 0 ? 1 : 0;
        if (!Next()) {
            return false;
        }
        if (!Begins("TextureFileName")) {
            return true;
        }
        if (!Expect("{") || !Next()) {
            return false;
        }
        // Only the part after the last backslash is kept and joined to the character's own
        // directory: "maps\Camo.TGA" in directory "data\" becomes "data\Camo.TGA". A forward slash
        // does not count as a separator.
        const size_t slash = mToken.find_last_of('\\');
        const std::string file = slash == std::string::npos ? mToken : mToken.substr(slash + 1);
        // The first brace closes the texture block and the second the material, so both ways out
        // of this method end on the material's last token.
        if (!Expect("}") || !Expect("}")) {
            return false;
        }
        record.name = KvString(file.c_str());
        record.texturePath = JoinPath(mDirectory, file.c_str());
        record.textured = 1;
        // A textured material also loses the diffuse colour read above and takes white.
        record.diffuse = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
        return true;
    }

    bool ReadMeshHeader() {
        float m[12];
        int32_t n = 0;
        if (!Next() || !Expect("{") || !Expect("Matrix43") || !Expect("{") || !Nums(m, 12)) {
            return false;
        }
        // Of the twelve numbers only the last three, the translation, are used. The offset is
        // never reset between nodes, so it adds up: with a MeshTransform of 100, nodes of 1 and 10
        // place their vertices at 101 and 111.
        mLoader.offset += Convert(m + 9);
        if (!Expect("}") || !Expect("Mesh") || !Expect("{") || !Expect("Vertices") || !Expect("{") ||
            !Count(n, "vertices")) {
            return false;
        }
        if (mLoader.positions.size() + static_cast<size_t>(n) > KvGeometryObject::kMaxPositions) {
            KvLog("CharacterLoader: ", mLoader.mSource, " holds more than ", KvGeometryObject::kMaxPositions,
                  " vertices");
            return false;
        }
        // Indices in the text count from 0 within each node. Face and link readers subtract this
        // count from the total to find where the node's vertices begin.
        mLoader.nodeVertexCount = n;
        const KvVector3& s = mLoader.scale;
        for (int32_t i = 0; i < n; ++i) {
            float v[3];
            if (!Nums(v, 3)) {
                return false;
            }
            const KvVector3 p = Convert(v) + mLoader.offset;
            // The offset is added before scaling, so translations are scaled along with the
            // vertices.
            mLoader.positions.emplace_back(p.x * s.x, p.y * s.y, p.z * s.z);
        }
        return Expect("}");
    }

    bool ReadAttributes() {
        int32_t m = 0;
        if (!Expect("VertexAttributes") || !Expect("{") || !Count(m, "vertex attributes")) {
            return false;
        }
        if (mLoader.attributes.size() + static_cast<size_t>(m) > KvGeometryObject::kMaxPositions) {
            KvLog("CharacterLoader: ", mLoader.mSource, " holds more than ", KvGeometryObject::kMaxPositions,
                  " vertex attributes");
            return false;
        }
        mLoader.nodeAttributeCount = m;
        // Each attribute is nine numbers: normal, u, v, three colour channels and a last one that
        // is read but not stored. The v coordinate is stored negated.
        for (int32_t i = 0; i < m; ++i) {
            float v[9];
            if (!Nums(v, 9)) {
                return false;
            }
            CharacterVertexAttribute& a = mLoader.attributes.emplace_back();
            a.normal = Convert(v);
            a.u = v[3];
            a.v = -v[4];
            Color(a.color, v + 5);
        }
        return Expect("}");
    }

    bool ReadFaceGroup() {
        int32_t material = 0;
        int32_t count = 0;
        if (!Expect("{") || !Int(material) || !Count(count, "faces")) {
            return false;
        }
        // The base turns a node's own index into one for the whole character. With one earlier
        // vertex and an empty node the base is 1, so index 0 becomes 1, which is past the end, and
        // the face is rejected. The sums are 64-bit so that a large index cannot overflow.
        const int64_t positionBase = static_cast<int64_t>(mLoader.positions.size()) - mLoader.nodeVertexCount;
        const int64_t attributeBase =
            static_cast<int64_t>(mLoader.attributes.size()) - mLoader.nodeAttributeCount;
        const uint32_t convention = mLoader.axisConvention;
        const bool reverse = convention == 0 || convention == 3;
        for (int32_t i = 0; i < count; ++i) {
            int32_t v[6];
            for (int32_t& value : v) {
                if (!Int(value)) {
                    return false;
                }
            }
            CharacterFace face;
            face.material = material;
            bool inside = material >= 0 && static_cast<size_t>(material) < mLoader.materials.size();
            for (int k = 0; k < 3; ++k) {
                // Under conventions 0 and 3 the corners are taken as 2, 1, 0, which reverses the
                // winding. Each corner keeps its position and attribute paired.
                const int corner = reverse ? 2 - k : k;
                const int64_t p = v[corner * 2] + positionBase;
                const int64_t a = v[corner * 2 + 1] + attributeBase;
                inside = inside && p >= 0 && p < static_cast<int64_t>(mLoader.positions.size()) && a >= 0 &&
                         a < static_cast<int64_t>(mLoader.attributes.size());
                // The narrowing may cut an index that is out of range, but such a face has already
                // failed the test above and is dropped.
                face.positions[k] = static_cast<int32_t>(p);
                face.attributes[k] = static_cast<int32_t>(a);
            }
            if (inside) {
                mLoader.faces.push_back(face);
            } else {
                // A rejected face does not fail the file; ReadCharacterText logs the total
                // afterwards.
                ++mRejectedFaces;
            }
        }
        return Expect("}");
    }

    bool ReadLinkedXform() {
        if (!Expect("{") || !Next()) {
            return false;
        }
        std::string name = mToken;
        // The name is written with one trailing character, as in "Hip:", which is dropped before
        // the lookup.
        if (!name.empty()) {
            name.pop_back();
        }
        SkeletonBone* bone = mLoader.boneTable->Get(KvString(name.c_str()));
        if (!Expect("VertexGroup") || !Expect("{")) {
            return false;
        }
        const int64_t base = static_cast<int64_t>(mLoader.positions.size()) - mLoader.nodeVertexCount;
        for (;;) {
            if (!Next()) {
                return false;
            }
            if (Begins("}")) {
                break;
            }
            const int64_t index = std::strtoll(mToken.c_str(), nullptr, 10) + base;
            // An unknown bone or an index out of range is skipped, but the tokens are still
            // consumed so that reading stays in step up to the closing brace.
            if (bone && index >= 0 && index < static_cast<int64_t>(mLoader.positions.size())) {
                bone->AddBoundVertex(static_cast<int32_t>(index), mLoader.mSlot, false, 0.0f);
            }
        }
        return Expect("}");
    }

public:
    uint32_t mRejectedFaces = 0;

private:
    CharacterLoader& mLoader;
    KvStreamTokenizer mTokens;
    const KvString& mDirectory;
    std::string mToken;
};

bool CharacterLoader::LoadCharacterText(const KvString& directory, const KvString& fileName,
                                        SkeletonBoneTable* table, int32_t slot, int32_t slotCount,
                                        bool readSkeleton) {
    if (!table) {
        return false;
    }
    const KvString path = JoinPath(directory, fileName.IsAllocated() ? fileName.Chars() : "");
    std::string text;
    if (PlatReadFileText(path.Chars(), kMaxTextBytes, text) != PlatReadOpen::kOpened) {
        return false;
    }
    std::istringstream stream(text);
    return ReadCharacterText(stream, directory, path, table, slot, slotCount, readSkeleton);
}

bool CharacterLoader::ReadCharacterText(std::istream& text, const KvString& directory, const KvString& name,
                                        SkeletonBoneTable* table, int32_t slot, int32_t slotCount,
                                        bool readSkeleton) {
    if (!table) {
        return false;
    }
    boneTable = table;
    mSource = name;
    mSlot = slot;
    mSlotCount = slotCount;
    TextReader reader(*this, text, directory);
    // Both are tested because reading a bone reports failure through mFailed. Discard then removes
    // what was partly read, before any model has been built.
    if (!reader.Read(readSkeleton) || mFailed) {
        Discard();
        return false;
    }
    if (reader.mRejectedFaces > 0) {
        KvLog("CharacterLoader: ", reader.mRejectedFaces, " faces of ", name,
              " name a material, vertex or attribute that was not read, and are left out");
    }
    AssembleMesh();
    if (!BuildGeometry()) {
        Discard();
        return false;
    }
    model->mName = KvFileName(name).GetBaseName();
    model->UpdateTransform();
    // Binding waits until the model exists. Without a skeleton there is no root and the step is
    // left out.
    if (rootBone) {
        rootBone->Bind(model, slot, false);
    }
    return true;
}
