/*
 * Turns the positions, attributes and faces held by a loader into vertex groups, and those groups
 * into a model. AssembleMesh has to run before BuildGeometry: it copies the positions and passes
 * each face on, to join the first group of its material or to start a new one when their
 * attributes clash. BuildGeometry then makes a sub-mesh per group over positions shared by the
 * whole model, with material layers taken from the matching record. The steps hand work to each
 * other through the loader's own fields.
 */
#include <cmath>
#include <string>

#include "animation/files/character_loader.h"
#include "foundation/diagnostics/log_stream.h"
#include "render/materials/layered_material.h"
#include "render/materials/material_colors.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"

namespace {

constexpr double kAttributeTolerance = 1e-6;

// The difference is taken in double so that float rounding does not blur the tolerance: 0 and
// 1e-6f agree, 0 and 1.1e-6f do not. A NaN fails the comparison and counts as different.
bool Near(float a, float b) {
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= kAttributeTolerance;
}

bool SameAttributes(const CharacterVertexAttribute& corner, const CharacterGroupVertex& vertex) {
    // Colours need exact equality, unlike normals and texture coordinates. The text reader cuts
    // them to 255ths, so equal steps come out bit-equal.
    return corner.color.r == vertex.color.r && corner.color.g == vertex.color.g &&
           corner.color.b == vertex.color.b && corner.color.a == vertex.color.a &&
           Near(corner.normal.x, vertex.normal.x) && Near(corner.normal.y, vertex.normal.y) &&
           Near(corner.normal.z, vertex.normal.z) && Near(corner.u, vertex.u) && Near(corner.v, vertex.v);
}

std::unique_ptr<CharacterGroupVertex> MakeVertex(int32_t positionIndex, const CharacterVertexAttribute& a) {
    auto vertex = std::make_unique<CharacterGroupVertex>();
    vertex->positionIndex = positionIndex;
    vertex->color = a.color;
    vertex->normal = a.normal;
    vertex->u = a.u;
    vertex->v = a.v;
    return vertex;
}

} // namespace

void CharacterLoader::AssembleMesh() {
    assembledPositions = positions;
    for (const CharacterFace& face : faces) {
        AddFace(face);
    }
}

// Joining faces find their vertices by position alone, so a face fits only if each corner whose
// position the group already has agrees in its attributes. Positions new to the group cannot
// clash. Attribute indices are used unchecked here; AddFace tests them first.
bool CharacterLoader::IsFaceCompatible(const CharacterFace& face, const CharacterVertexGroup& group) const {
    for (const auto& vertex : group.vertices) {
        for (int k = 0; k < 3; ++k) {
            if (face.positions[k] == vertex->positionIndex &&
                !SameAttributes(attributes[static_cast<size_t>(face.attributes[k])], *vertex)) {
                return false;
            }
        }
    }
    return true;
}

void CharacterLoader::AddFace(const CharacterFace& face) {
    // Faces were checked against what was read; one made by hand is checked here.
    for (int k = 0; k < 3; ++k) {
        if (face.positions[k] < 0 || static_cast<size_t>(face.positions[k]) >= positions.size() ||
            face.attributes[k] < 0 || static_cast<size_t>(face.attributes[k]) >= attributes.size()) {
            return;
        }
    }
    // Only the first group of a material is considered. A face that clashes with it gets a new
    // group at the end, and later faces are still tested against the first.
    CharacterVertexGroup* group = nullptr;
    for (const auto& candidate : groups) {
        if (candidate->material == face.material) {
            group = candidate.get();
            break;
        }
    }
    if (group && IsFaceCompatible(face, *group)) {
        std::array<int32_t, 3>& triangle = group->triangles.emplace_back();
        for (int k = 0; k < 3; ++k) {
            int32_t found = -1;
            for (size_t i = 0; i < group->vertices.size(); ++i) {
                if (group->vertices[i]->positionIndex == face.positions[k]) {
                    found = static_cast<int32_t>(i);
                    break;
                }
            }
            // With positions 0, 1, 2 already in the group, a face on 1, 3, 2 adds one vertex for
            // position 3 and reuses the others.
            if (found < 0) {
                found = static_cast<int32_t>(group->vertices.size());
                group->vertices.push_back(
                    MakeVertex(face.positions[k], attributes[static_cast<size_t>(face.attributes[k])]));
            }
            triangle[static_cast<size_t>(k)] = found;
        }
        return;
    }
    auto made = std::make_unique<CharacterVertexGroup>();
    made->material = face.material;
    for (int k = 0; k < 3; ++k) {
        made->vertices.push_back(
            MakeVertex(face.positions[k], attributes[static_cast<size_t>(face.attributes[k])]));
    }
    made->triangles.push_back({0, 1, 2});
    groups.push_back(std::move(made));
}

void CharacterLoader::BuildSubMeshMaterial(const CharacterMaterialRecord& record, KvSubMesh& mesh) const {
    if (!gKvRenderer) {
        return;
    }
    KvMaterial* material = mesh.GetMaterial();
    if (!material) {
        mesh.ReplaceMaterial(KvLayeredMaterial::MakeEmpty());
        material = mesh.GetMaterial();
    }
    KvSurface* surface = nullptr;
    if (record.textured) {
        KvString path = record.texturePath;
        path.MakeLower();
        // The whole lower-cased path is compared, not its last part, so "NULL" is skipped while
        // "data\none" is still looked up.
        if (!path.IsEmpty() && path != "null" && path != "none" && gKvRenderer->GetTextureMgr()) {
            surface = gKvRenderer->GetTextureMgr()->AcquireSurface(KvFileName(path), 1, 1);
        }
    }
    KvMaterialColors colors;
    colors.mDiffuse = record.diffuse;
    colors.mAmbient = record.ambient;
    colors.mSpecular = record.specular;
    material->AddLayer(gKvRenderer->GetMaterialLayer(colors));
    if (surface) {
        material->AddLayer(gKvRenderer->GetTextureCLayer(surface, 3, 0, 1));
    }
}

bool CharacterLoader::BuildGeometry() {
    if (!modelCache) {
        KvLog("CharacterLoader: no model cache to build ", mSource, " in");
        return false;
    }
    model = modelCache->CreateGeometry();
    // This is filled before the loop because PointCorners ties corners to addresses inside this
    // array; resizing it afterwards would leave them dangling.
    model->mPositions = assembledPositions;
    for (const auto& group : groups) {
        auto mesh = std::make_unique<KvSubMesh>();
        mesh->mTexCoordSetCount = 1;
        // A material index outside the list still yields a sub-mesh, just without the layers built
        // here.
        if (group->material >= 0 && static_cast<size_t>(group->material) < materials.size()) {
            BuildSubMeshMaterial(materials[static_cast<size_t>(group->material)], *mesh);
        }
        const auto count = static_cast<uint32_t>(group->vertices.size());
        mesh->SetCornerCount(count);
        for (uint32_t j = 0; j < count; ++j) {
            const CharacterGroupVertex& vertex = *group->vertices[j];
            // Corners keep the group's numbering, so the triangles below can use their indices
            // unchanged; the vertex index leads to the shared position.
            mesh->SetCornerIndex(j, j);
            mesh->SetVertexIndex(j, static_cast<uint32_t>(vertex.positionIndex));
            mesh->SetNormal(j, vertex.normal);
            mesh->SetTexCoord(j, vertex.u, vertex.v, 0);
            mesh->SetColor(j, vertex.color);
        }
        for (const auto& t : group->triangles) {
            mesh->AddTriangle(static_cast<uint32_t>(t[0]), static_cast<uint32_t>(t[1]),
                              static_cast<uint32_t>(t[2]));
        }
        model->PointCorners(*mesh);
        model->mSubMeshes.push_back(std::move(mesh));
    }
    model->UpdateBounds();
    model->UpdateTransform();
    return true;
}
