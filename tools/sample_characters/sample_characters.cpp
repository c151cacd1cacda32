#include "tools/sample_characters/sample_characters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "animation/character/motion_manager.h"
#include "animation/human/human_bone_names.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "platform/files/path.h"
#include "render/images/image.h"
#include "render/images/tga_image.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/scene_object.h"
#include "render/renderer/renderer.h"
#include "scene/files/qob_writer.h"
#include "testsupport/animation/chr_builder.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/render/image_bytes.h"
#include "testsupport/render/recording_renderer.h"

namespace {

struct SampleBone {
    int32_t id;
    int32_t parent;
    float x, y, z;
};

// The human skeleton standing up the z axis, its head 160 cm up: "Body" at the feet (id 0 here),
// then the human bones from the hips, each parent before its children.
const SampleBone kSampleBones[] = {
    {0, -1, 0, 0, 0},    {1, 0, 0, 0, 95},    {2, 1, 0, 0, 10},    {3, 2, 0, 0, 15},    {4, 3, 0, 0, 15},
    {5, 4, 0, 0, 10},    {6, 5, 0, 0, 5},     {7, 6, 0, 0, 10},    {8, 4, 0, -20, 5},   {9, 8, 0, 0, -30},
    {10, 9, 0, 0, -25},  {11, 4, 0, 20, 5},   {12, 11, 0, 0, -30}, {13, 12, 0, 0, -25}, {14, 1, 0, -10, -5},
    {15, 14, 0, 0, -45}, {16, 15, 0, 0, -40}, {17, 16, 15, 0, -5}, {18, 1, 0, 10, -5},  {19, 18, 0, 0, -45},
    {20, 19, 0, 0, -40}, {21, 20, 15, 0, -5},
};

const char* SampleBoneName(int32_t id) {
    return id == 0 ? "Body" : HumanBoneNames[id].Chars();
}

void SampleWriteBone(std::ostringstream& out, int32_t id, int depth) {
    const SampleBone& b = kSampleBones[id];
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    out << indent << "Node " << SampleBoneName(id) << " { 0 " << b.x << " " << b.y << " " << b.z
        << " 0 0 0 0 1 0 0 0 0 0 0 0 0\n";
    for (const SampleBone& child : kSampleBones) {
        if (child.parent == id) {
            SampleWriteBone(out, child.id, depth + 1);
        }
    }
    out << indent << "}\n";
}

void SampleWorldPosition(int32_t id, float out[3]) {
    out[0] = out[1] = out[2] = 0;
    for (int32_t at = id; at >= 0; at = kSampleBones[at].parent) {
        out[0] += kSampleBones[at].x;
        out[1] += kSampleBones[at].y;
        out[2] += kSampleBones[at].z;
    }
}

// A 16 x 16 woodland pattern of greens and browns.
std::string SoldierTexture() {
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            uint8_t* p = pixels.data() + (y * 16 + x) * 4;
            const bool brown = ((x / 4) + (y / 3)) % 3 == 0;
            p[0] = brown ? 30 : 40;
            p[1] = brown ? 60 : 110;
            p[2] = brown ? 90 : 50;
            p[3] = 255;
        }
    }
    const TsBytes file = TsTgaFile(16, 16, pixels, false, true);
    return std::string(file.Bytes().begin(), file.Bytes().end());
}

// The texture the soldier's head band is made with, shown only until a soldier puts his own face
// on it: plain skin, bytes blue, green, red.
std::string HeadTexture() {
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 120;
        pixels[i + 1] = 160;
        pixels[i + 2] = 210;
        pixels[i + 3] = 255;
    }
    const TsBytes file = TsTgaFile(16, 16, pixels, false, true);
    return std::string(file.Bytes().begin(), file.Bytes().end());
}

// What the game writes beside a character text file when it loads it with caches on.
std::vector<SampleCharacterFile> CachesOf(const std::string& name, const std::string& text) {
    TsTempDir folder;
    folder.Write(name + ".poz", text);
    TsRecordingRenderer renderer;
    renderer.Create(nullptr, 0);
    KvRenderer* previousRenderer = gKvRenderer;
    KvSceneMaterialMaker previousMaker = gKvMakeSceneMaterial;
    gKvRenderer = &renderer;
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    {
        MotionManager character(2, KvVector3(0.01f, 0.01f, 0.01f));
        character.SetGeometrySlotCount(1);
        const std::string dir = PlatGamePath(folder.Path()) + "\\";
        if (!character.LoadCharacter(KvString(dir.c_str()), KvString(name.c_str()), 0, true)) {
            std::fprintf(stderr, "the sample character %s does not load\n", name.c_str());
        }
    }
    gKvRenderer = previousRenderer;
    gKvMakeSceneMaterial = previousMaker;
    renderer.Destroy();
    return {{name + ".skl", folder.Read(name + ".skl")}, {name + ".crp", folder.Read(name + ".crp")}};
}

// The model record of a binary character in the world scene's model form: the geometry
// textured with `texture`, lit white; a second sub-mesh, where there is one, with `second`.
TsBytes ModelRecordOf(KvGeometryObject& model, const char* texture, const char* second = nullptr) {
    for (const auto& mesh : model.mSubMeshes) {
        mesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    }
    KvQOBParts parts;
    KvMaterialColors colors;
    colors.mDiffuse = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
    colors.mAmbient = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
    colors.mSpecular = KvColor(0.0f, 0.0f, 0.0f, 1.0f);
    colors.mPower = 1.0f;
    parts.mMaterials = {colors};
    KvShaderRecord record;
    record.mTextureName = texture;
    record.mRecordVersion = 2;
    parts.mShaderRecords = {record};
    KvQOBSubMeshHeader header;
    header.mMaterial = 0;
    header.mTextures = {0};
    parts.mSubMeshHeaders = {header};
    if (second && model.mSubMeshes.size() > 1) {
        record.mTextureName = second;
        parts.mShaderRecords.push_back(record);
        header.mTextures = {1};
        parts.mSubMeshHeaders.push_back(header);
    }
    KvBinaryWriter out;
    KvQOBWriter::Write(out, parts, model);
    TsBytes bytes;
    for (uint8_t b : out.Take()) {
        bytes.U8(b);
    }
    return bytes;
}

// One box standing on the origin.
TsBytes BoxModelRecord(float halfX, float halfY, float halfZ, const char* texture,
                       const std::vector<KvMountPoint>& helpers = {}) {
    KvGeometryObject box;
    box.BuildBox(halfX, halfY, halfZ);
    for (KvVector3& p : box.mPositions) {
        p.z += halfZ;
    }
    box.mMountPoints = helpers;
    return ModelRecordOf(box, texture);
}

using SampleWeights = std::vector<std::pair<int32_t, float>>;

// A cross-section of a limb: an ellipse about `centre` across the limb's two side axes, and the
// bones its corners follow.
struct SampleRing {
    KvVector3 centre;
    float radiusA, radiusB;
    SampleWeights weights;
};

// The soldier as one skinned surface: a tube for the torso with the neck and head on it, one for
// each upper and lower limb, one for each foot, all closed at their ends. The limbs reach into
// the torso and the joints are rings shared by the bones on either side, so a bent knee or a
// turned head stays closed. Every position carries its bones' weights.
class SampleFigure {
public:
    static constexpr uint32_t kAround = 12;

    explicit SampleFigure(float girth, size_t subMeshes = 1) : mGirth(girth) {
        mModel.mPositions.clear();
        mModel.mSubMeshes.clear();
        for (size_t i = 0; i < subMeshes; ++i) {
            mModel.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
            mModel.mSubMeshes.back()->mTexCoordSetCount = 1;
        }
    }

    // A tube through the rings in order, its side axes `a` and `b` (a x b points along it), in
    // sub-mesh `part`.
    void Tube(const KvVector3& a, const KvVector3& b, const std::vector<SampleRing>& rings, size_t part = 0) {
        KvSubMesh& mesh = *mModel.mSubMeshes[part];
        const KvVector3 along = Cross(a, b);
        std::vector<uint32_t> firstCorner;
        float length = 0.0f;
        for (size_t r = 0; r < rings.size(); ++r) {
            const SampleRing& ring = rings[r];
            if (r > 0) {
                length += (ring.centre - rings[r - 1].centre).Length();
            }
            const float ra = ring.radiusA * mGirth;
            const float rb = ring.radiusB * mGirth;
            const uint32_t first = static_cast<uint32_t>(mModel.mPositions.size());
            for (uint32_t k = 0; k < kAround; ++k) {
                const float angle = 6.2831853f * static_cast<float>(k) / static_cast<float>(kAround);
                mModel.mPositions.push_back(ring.centre + a * (ra * std::cos(angle)) +
                                            b * (rb * std::sin(angle)));
                mWeights.push_back(ring.weights);
            }
            // One corner more than positions: the texture's seam closes the ring.
            firstCorner.push_back(mesh.GetCornerCount());
            mesh.SetCornerCount(mesh.GetCornerCount() + kAround + 1);
            for (uint32_t k = 0; k <= kAround; ++k) {
                const float angle = 6.2831853f * static_cast<float>(k) / static_cast<float>(kAround);
                const uint32_t corner = firstCorner.back() + k;
                mesh.SetVertexIndex(corner, first + k % kAround);
                mesh.SetNormal(corner, Unit(a * (std::cos(angle) / ra) + b * (std::sin(angle) / rb)));
                mesh.SetTexCoord(corner, static_cast<float>(k) / static_cast<float>(kAround),
                                 length / kTexelSpan, 0);
            }
            if (r > 0) {
                const uint32_t low = firstCorner[r - 1];
                const uint32_t high = firstCorner[r];
                for (uint32_t k = 0; k < kAround; ++k) {
                    mesh.AddTriangle(low + k, low + k + 1, high + k + 1);
                    mesh.AddTriangle(low + k, high + k + 1, high + k);
                }
            }
        }
        Cap(mesh, rings.front(), firstCorner.front(), along * -1.0f, true);
        Cap(mesh, rings.back(), firstCorner.back(), along, false);
    }

    KvGeometryObject& Model() {
        for (const auto& mesh : mModel.mSubMeshes) {
            mModel.PointCorners(*mesh);
            KvSubMesh::RecomputeTrianglePlanes(*mesh);
        }
        mModel.UpdateBounds();
        mModel.UpdateTransform();
        return mModel;
    }
    const std::vector<SampleWeights>& Weights() const { return mWeights; }

private:
    // The texture repeats every this many centimetres along a limb.
    static constexpr float kTexelSpan = 40.0f;

    static KvVector3 Cross(const KvVector3& a, const KvVector3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static KvVector3 Unit(const KvVector3& v) { return v * (1.0f / v.Length()); }

    // A fan from the ring's corners to a point a little beyond its centre.
    void Cap(KvSubMesh& mesh, const SampleRing& ring, uint32_t ringCorner, const KvVector3& out, bool start) {
        const uint32_t tip = static_cast<uint32_t>(mModel.mPositions.size());
        mModel.mPositions.push_back(ring.centre +
                                    out * (0.4f * std::min(ring.radiusA, ring.radiusB) * mGirth));
        mWeights.push_back(ring.weights);
        const uint32_t corner = mesh.GetCornerCount();
        mesh.SetCornerCount(corner + 1);
        mesh.SetVertexIndex(corner, tip);
        mesh.SetNormal(corner, out);
        mesh.SetTexCoord(corner, 0.5f, 0.0f, 0);
        for (uint32_t k = 0; k < kAround; ++k) {
            if (start) {
                mesh.AddTriangle(corner, ringCorner + k + 1, ringCorner + k);
            } else {
                mesh.AddTriangle(corner, ringCorner + k, ringCorner + k + 1);
            }
        }
    }

    float mGirth;
    KvGeometryObject mModel;
    std::vector<SampleWeights> mWeights;
};

SampleRing Ring(float x, float y, float z, float ra, float rb, SampleWeights weights) {
    return {KvVector3(x, y, z), ra, rb, std::move(weights)};
}

// The figure over the sample skeleton (kSampleBones, centimetres: +x ahead, +y to the left, z
// up).
void BuildSoldierFigure(SampleFigure& figure) {
    const KvVector3 ahead(1, 0, 0), left(0, 1, 0), up(0, 0, 1);
    figure.Tube(
        ahead, left,
        {Ring(0, 0, 84, 9, 14, {{1, 1.0f}}), Ring(0, 0, 95, 11, 16, {{1, 1.0f}}),
         Ring(0, 0, 105, 10.5f, 15, {{1, 0.5f}, {2, 0.5f}}), Ring(0, 0, 118, 10, 15, {{2, 0.3f}, {3, 0.7f}}),
         Ring(0, 0, 130, 11.5f, 17, {{3, 0.4f}, {4, 0.6f}}), Ring(0, 0, 141, 10.5f, 16.5f, {{4, 1.0f}}),
         Ring(0, 0, 146, 6, 8, {{4, 0.5f}, {5, 0.5f}}), Ring(0, 0, 151, 5, 5, {{5, 0.3f}, {6, 0.7f}}),
         Ring(0.5f, 0, 154, 8.5f, 7.5f, {{6, 0.3f}, {7, 0.7f}}), Ring(1, 0, 159, 10, 9, {{7, 1.0f}}),
         Ring(1, 0, 164, 10, 9, {{7, 1.0f}}), Ring(0.5f, 0, 169, 8, 7, {{7, 1.0f}}),
         Ring(0, 0, 172.5f, 4.5f, 4, {{7, 1.0f}})});
    // Right side first (-y), each limb's bones in the skeleton's order.
    for (const int32_t side : {-1, 1}) {
        const float s = static_cast<float>(side);
        const int32_t bicep = side < 0 ? 8 : 11;
        const int32_t thigh = side < 0 ? 14 : 18;
        figure.Tube(ahead, left,
                    {Ring(0, s * 18, 145, 5, 5, {{4, 0.5f}, {bicep, 0.5f}}),
                     Ring(0, s * 20, 138, 5.5f, 5.5f, {{bicep, 1.0f}}),
                     Ring(0, s * 20, 116, 4.5f, 4.5f, {{bicep, 1.0f}}),
                     Ring(0, s * 20, 110, 4.2f, 4.2f, {{bicep, 0.5f}, {bicep + 1, 0.5f}}),
                     Ring(0, s * 20, 95, 3.8f, 3.8f, {{bicep + 1, 1.0f}}),
                     Ring(0, s * 20, 87, 3, 3.3f, {{bicep + 1, 0.5f}, {bicep + 2, 0.5f}}),
                     Ring(0.5f, s * 20, 83, 4, 2.2f, {{bicep + 2, 1.0f}}),
                     Ring(0.5f, s * 20, 76, 3, 1.8f, {{bicep + 2, 1.0f}})});
        figure.Tube(ahead, left,
                    {Ring(0, s * 9, 93, 7.5f, 8, {{1, 0.5f}, {thigh, 0.5f}}),
                     Ring(0, s * 10, 80, 7.5f, 7.5f, {{thigh, 1.0f}}),
                     Ring(0, s * 10, 60, 6.5f, 6.5f, {{thigh, 1.0f}}),
                     Ring(0, s * 10, 46, 5.5f, 5.5f, {{thigh, 0.5f}, {thigh + 1, 0.5f}}),
                     Ring(0.5f, s * 10, 32, 5.5f, 5.5f, {{thigh + 1, 1.0f}}),
                     Ring(0, s * 10, 12, 4, 4, {{thigh + 1, 1.0f}}),
                     Ring(0, s * 10, 6, 4, 4, {{thigh + 1, 0.5f}, {thigh + 2, 0.5f}})});
        // Along the foot its side axes are left and up.
        figure.Tube(left, up,
                    {Ring(-5, s * 10, 4.5f, 4.5f, 4.5f, {{thigh + 2, 1.0f}}),
                     Ring(5, s * 10, 4.5f, 5, 4.5f, {{thigh + 2, 1.0f}}),
                     Ring(14, s * 10, 3, 5, 3, {{thigh + 2, 0.5f}, {thigh + 3, 0.5f}}),
                     Ring(20, s * 10, 2.5f, 4, 2.5f, {{thigh + 3, 1.0f}})});
    }
}

TsChrBuilder::Node SoldierNode(int32_t id) {
    const SampleBone& b = kSampleBones[id];
    TsChrBuilder::Node node;
    node.name = SampleBoneName(id);
    node.position = KvVector3(b.x, b.y, b.z);
    for (const SampleBone& child : kSampleBones) {
        if (child.parent == id) {
            node.children.push_back(SoldierNode(child.id));
        }
    }
    return node;
}

std::string SoldierChr(float girth) {
    SampleFigure figure(girth, 2);
    BuildSoldierFigure(figure);
    // A band round the head a little outside it, below the helmet's rim, the part that shows the
    // soldier's face: the figure's material "head.kvb", which each soldier replaces by his own.
    const KvVector3 ahead(1, 0, 0), left(0, 1, 0);
    figure.Tube(ahead, left,
                {Ring(1, 0, 153.5f, 9.1f, 8.1f, {{7, 1.0f}}), Ring(1, 0, 159.5f, 10.6f, 9.6f, {{7, 1.0f}})},
                1);
    const TsBytes record = ModelRecordOf(figure.Model(), "soldier_woodland.tga", kSampleHeadTexture);
    std::vector<TsChrBuilder::SkinVertex> skin;
    const std::vector<SampleWeights>& weights = figure.Weights();
    for (size_t v = 0; v < weights.size(); ++v) {
        TsChrBuilder::SkinVertex vertex{static_cast<uint32_t>(v), {}};
        for (const auto& [bone, weight] : weights[v]) {
            vertex.influences.push_back({SampleBoneName(bone), weight});
        }
        skin.push_back(std::move(vertex));
    }
    const TsBytes file = TsChrBuilder().ModelRecord(record).Root(SoldierNode(0)).SkinMesh(skin).Build();
    return std::string(reinterpret_cast<const char*>(file.Data()), file.Bytes().size());
}

// A carried item or a worn attachment: one rigid box on a single root bone, its sizes in
// centimetres.
std::string ItemChr(float halfX, float halfY, float halfZ, const char* texture,
                    const std::vector<KvMountPoint>& helpers = {}) {
    TsChrBuilder::Node root;
    root.name = "Body";
    std::vector<TsChrBuilder::SkinVertex> skin;
    for (uint32_t k = 0; k < 8; ++k) {
        root.links.push_back(k);
        skin.push_back({k, {{"Body", 1.0f}}});
    }
    const TsBytes file = TsChrBuilder()
                             .ModelRecord(BoxModelRecord(halfX, halfY, halfZ, texture, helpers))
                             .Root(root)
                             .SkinMesh(skin)
                             .Build();
    return std::string(reinterpret_cast<const char*>(file.Data()), file.Bytes().size());
}

// The KVB copy the game makes of a TGA picture the first time it loads it, shipped so that the
// picture's first load finds it.
std::string KvbCopyOf(const std::string& tgaBytes) {
    KvTgaImage tga;
    KvBinaryReader in(reinterpret_cast<const uint8_t*>(tgaBytes.data()), tgaBytes.size());
    KvImage image;
    if (tga.Read(in)) {
        image.FromTga(tga, 2);
    }
    KvBinaryWriter out;
    image.Write(out);
    const std::vector<uint8_t> bytes = out.Take();
    return std::string(bytes.begin(), bytes.end());
}

struct SampleItem {
    const char* name;
    float halfX, halfY, halfZ;
};

// The weapons, items, projectiles and attachments the sample kits, equipment and actors name.
const SampleItem kSampleItems[] = {
    {"rifle_ar7.kvm", 45.0f, 2.0f, 6.0f},        {"marksman_dm2.kvm", 55.0f, 2.0f, 6.0f},
    {"launcher_gl1.kvm", 35.0f, 4.0f, 7.0f},     {"launcher_at4.kvm", 50.0f, 5.0f, 5.0f},
    {"charge_breach.kvm", 10.0f, 5.0f, 3.0f},    {"charge_breach_sim.kvm", 10.0f, 5.0f, 3.0f},
    {"mine_directional.kvm", 12.0f, 3.0f, 8.0f}, {"mine_directional_sim.kvm", 12.0f, 3.0f, 8.0f},
    {"grenade_he40.kvm", 2.0f, 2.0f, 2.0f},      {"rocket_at4.kvm", 30.0f, 4.0f, 4.0f},
    {"bullet_small.kvm", 1.0f, 0.3f, 0.3f},      {"helmet_woodland.kvm", 12.0f, 12.0f, 8.0f},
    {"pack_rifleman.kvm", 15.0f, 10.0f, 20.0f},  {"holster.kvm", 5.0f, 3.0f, 10.0f},
    {"scarf_woodland.kvm", 10.0f, 10.0f, 3.0f},
};

} // namespace

std::string SampleSoldierText(const char* textureName, bool withHelmet) {
    std::ostringstream out;
    out << "// A sample soldier: one box of 8 cm on every bone but the root.\n";
    SampleWriteBone(out, 0, 0);
    out << "Material uniform { 1 1 1 0.8 0.8 0.8 0.1 0.1 0.1 0 0 0 0 TextureFileName { \"" << textureName
        << "\" } }\n";
    std::vector<int32_t> boxed;
    for (const SampleBone& b : kSampleBones) {
        if (b.id != 0 && (withHelmet || b.id != 7)) {
            boxed.push_back(b.id);
        }
    }
    // Each side of a box has corners of its own, so that its normal is shared with no other side.
    const int sides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    constexpr size_t kBoxVertices = 24;
    out << "Node body { Matrix43 { 1 0 0 0 1 0 0 0 1 0 0 0 } Mesh {\n  Vertices { "
        << boxed.size() * kBoxVertices << "\n";
    for (int32_t id : boxed) {
        float c[3];
        SampleWorldPosition(id, c);
        for (const auto& side : sides) {
            for (int corner : side) {
                out << "    " << c[0] + ((corner & 1) ? 4 : -4) << " " << c[1] + ((corner & 2) ? 4 : -4)
                    << " " << c[2] + ((corner & 4) ? 4 : -4) << "\n";
            }
        }
    }
    // One attribute per side and corner of a box side: the side's normal and a quarter of the
    // texture.
    const int normals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    out << "  }\n  VertexAttributes { 24\n";
    for (const auto& n : normals) {
        for (const auto& t : uv) {
            out << "    " << n[0] << " " << n[1] << " " << n[2] << " " << t[0] << " " << t[1] << " 1 1 1 1\n";
        }
    }
    out << "  }\n  FaceGroup { 0 " << boxed.size() * 12 << "\n";
    for (size_t box = 0; box < boxed.size(); ++box) {
        for (size_t side = 0; side < 6; ++side) {
            const size_t p = box * kBoxVertices + side * 4;
            const size_t a = side * 4;
            out << "    " << p << " " << a << " " << p + 1 << " " << a + 1 << " " << p + 2 << " " << a + 2
                << "\n";
            out << "    " << p << " " << a << " " << p + 2 << " " << a + 2 << " " << p + 3 << " " << a + 3
                << "\n";
        }
    }
    out << "  }\n}\n";
    for (size_t box = 0; box < boxed.size(); ++box) {
        out << "LinkedXform { " << SampleBoneName(boxed[box]) << ": VertexGroup {";
        for (size_t v = 0; v < kBoxVertices; ++v) {
            out << " " << box * kBoxVertices + v;
        }
        out << " } }\n";
    }
    out << "}\n";
    return out.str();
}

std::vector<SampleCharacterFile> SampleCharacterFiles() {
    const std::string texture = SoldierTexture();
    std::vector<SampleCharacterFile> files = {
        {"soldier_woodland.poz", SampleSoldierText("soldier_woodland.tga", true)},
        {"soldier_woodland.tga", texture},
        {"soldier_woodland.kvb", KvbCopyOf(texture)},
        {kSampleHeadTexture, KvbCopyOf(HeadTexture())},
        {"soldier_woodland.kvm", SoldierChr(1.0f)},
        {"soldier_woodland_lod2.kvm", SoldierChr(1.0f)},
        {"soldier_woodland_lod3.kvm", SoldierChr(1.0f)},
        {"soldier_woodland_light.kvm", SoldierChr(0.85f)},
    };
    for (const SampleItem& item : kSampleItems) {
        std::vector<KvMountPoint> helpers;
        if (std::string(item.name) == "rifle_ar7.kvm") {
            // The breech on the right of the receiver, a third of the way back; spent casings
            // leave it along the helper's x axis, turned a quarter to the right.
            helpers.push_back({KvString("BrassEjectionPoint"), KvVector3(15.0f, -2.0f, 8.0f),
                               KvQuaternion(0.0f, 0.0f, -0.70710677f, 0.70710677f), nullptr});
        }
        if (std::string(item.name) == "rifle_ar7.kvm" || std::string(item.name) == "marksman_dm2.kvm") {
            // The muzzle at the barrel's front end, where the flash shows and the rounds leave.
            helpers.push_back(
                {KvString("MuzzleFlashPoint"), KvVector3(item.halfX, 0.0f, 0.0f), KvQuaternion(), nullptr});
        }
        files.push_back(
            {item.name, ItemChr(item.halfX, item.halfY, item.halfZ, "kit_rifleman.kvb", helpers)});
    }
    for (SampleCharacterFile& cache :
         CachesOf("soldier_woodland_light", SampleSoldierText("soldier_woodland.tga", false))) {
        files.push_back(std::move(cache));
    }
    return files;
}
