/*
 * Builds a model file's bytes in a memory buffer and can then put that buffer on disk. Write sets
 * a begin and an end marker around two parts: the shader list, then a list chunk holding one model
 * chunk with the body. The shader list, its records and the model have separate versions, which
 * decide the fields that go out and their order. A chunk opens when its KvChunkWriter is built and
 * closes with End, inner chunks first.
 */
#include "scene/files/qob_writer.h"

#include <cstdio>

#include "foundation/maths/matrix33.h"
#include "foundation/streams/binary_writer.h"
#include "render/models/chunk.h"
#include "render/objects/geometry_object.h"

namespace {

// Only the text goes out: a string read into an older, longer buffer keeps that buffer, and its
// slack would change the bytes of every rewrite.
void WriteText(KvBinaryWriter& out, const KvString& text) {
    WriteKvString(out, KvString(text.Chars() ? text.Chars() : ""));
}

void WriteRgba(KvBinaryWriter& out, const KvColor& c) {
    out.WriteF32(c.r);
    out.WriteF32(c.g);
    out.WriteF32(c.b);
    out.WriteF32(c.a);
}

// Writes 53 bytes: three colours of four floats, the power and a zero byte. The first colour is
// zero whatever the material holds.
void WriteColors(KvBinaryWriter& out, const KvMaterialColors& material) {
    WriteRgba(out, KvColor(0.0f, 0.0f, 0.0f, 0.0f));
    WriteRgba(out, material.mDiffuse);
    WriteRgba(out, material.mSpecular);
    out.WriteF32(material.mPower);
    out.WriteU8(0);
}

// Up to version 1 a material's entry carries the texture name and tint of the shader record at the
// same index. From version 2 it holds two zeros instead, and the records follow as a counted list
// of their own: 3 materials and 2 records give a count of 3, three entries, a count of 2 and two
// record chunks.
void WriteList(KvBinaryWriter& out, const KvQOBParts& parts) {
    const uint32_t version = parts.mShaderListVersion;
    KvChunkWriter list(out, 8, parts.mShaderListTag, version > 0, version);
    out.WriteU32(static_cast<uint32_t>(parts.mMaterials.size()));
    for (size_t i = 0; i < parts.mMaterials.size(); ++i) {
        KvChunkWriter entry(out, 2, KvString(""), false, 0);
        if (version <= 1) {
            // There may be fewer records than materials: with 3 materials and 2 records, the entry
            // at index 2 gets the name "none" and a tint of 0.
            const KvShaderRecord* record =
                i < parts.mShaderRecords.size() ? &parts.mShaderRecords[i] : nullptr;
            WriteText(out, record ? record->mTextureName : KvString("none"));
            out.WriteU32(0);
            out.WriteF32(record ? record->mTintLevel : 0.0f);
            out.WriteU32(0);
        } else {
            out.WriteU32(0);
            out.WriteU32(0);
        }
        WriteColors(out, parts.mMaterials[i]);
        entry.End();
    }
    if (version >= 2) {
        out.WriteU32(static_cast<uint32_t>(parts.mShaderRecords.size()));
        for (const KvShaderRecord& record : parts.mShaderRecords) {
            const uint32_t v = record.mRecordVersion;
            KvChunkWriter chunk(out, 38, KvString(""), v > 0, v);
            // The extra block needs both the version and the flag. A version 1 record with
            // mExtended set writes neither flag byte nor block; a version 2 record with it clear
            // writes the flag byte and ends after the tint level.
            const bool extended = v >= 2 && record.mExtended;
            if (v >= 2) {
                out.WriteU8(record.mExtended);
            }
            WriteText(out, record.mTextureName);
            out.WriteU32(record.mStageValue1);
            out.WriteU32(record.mStageValue2);
            out.WriteF32(record.mTintLevel);
            if (extended) {
                out.WriteU8(record.mCubeKind);
                out.WriteU8(record.mGeneratedCubeByte);
                out.WriteU32(record.mGeneratedCubeValue1);
                out.WriteU32(record.mGeneratedCubeValue2);
                for (float f : record.mGeneratedCubePoint) {
                    out.WriteF32(f);
                }
                if (record.mCubeKind == 0) {
                    for (const KvFileName& face : record.mFaceNames) {
                        WriteText(out, KvString(face.Chars() ? face.Chars() : ""));
                    }
                }
            }
            chunk.End();
        }
    }
    list.End();
}

// Up to version 2 the material goes out alone, at version 3 the index list alone, and from version
// 4 both. At version 5 with two texture indices that makes ten 32-bit values: material, count, two
// indices, a zero and the five pass values.
void WriteHeader(KvBinaryWriter& out, const KvSubMesh& mesh, const KvQOBSubMeshHeader& header, uint32_t v) {
    if (v >= 6) {
        out.WriteU8(mesh.mLoaderFlags[1]);
        out.WriteU8(mesh.mLoaderFlags[0]);
        if (v >= 7) {
            out.WriteU8(mesh.mLoaderFlags[2]);
        }
    }
    auto writeIndices = [&]() {
        out.WriteU32(static_cast<uint32_t>(header.mTextures.size()));
        for (int32_t index : header.mTextures) {
            out.WriteI32(index);
        }
    };
    if (v <= 2) {
        out.WriteI32(header.mMaterial);
    } else if (v == 3) {
        writeIndices();
    } else {
        out.WriteI32(header.mMaterial);
        writeIndices();
        out.WriteU32(0);
        if (v >= 5) {
            out.WriteI32(header.mPassA);
            out.WriteI32(header.mPassB);
            out.WriteU32(0);
            out.WriteI32(header.mPassD);
            out.WriteU32(0);
        }
    }
}

// Triangle data goes out in three runs, not triangle by triangle: planes, position indices, corner
// indices. Two triangles take 32, 12 and 12 bytes. The corners follow in the same way, with
// normals, then texture coordinates, then colours.
void WriteSubMesh(KvBinaryWriter& out, const KvGeometryObject& geometry, const KvSubMesh& mesh,
                  const KvQOBSubMeshHeader& header, uint32_t v) {
    WriteHeader(out, mesh, header, v);
    out.WriteU32(static_cast<uint32_t>(mesh.mTriangles.size()));
    // The planes of the positions, as the reader makes them, so a rewrite keeps its bytes.
    auto position = [&](const KvMeshCorner* corner) {
        // A null corner or an index past the positions counts as the origin, so the lookup stays
        // inside the array.
        return corner && corner->mVertexIndex < geometry.mPositions.size()
                   ? geometry.mPositions[corner->mVertexIndex]
                   : KvVector3(0, 0, 0);
    };
    for (const KvMeshTriangle& triangle : mesh.mTriangles) {
        const KvPlane plane = KvQOBLoader::TrianglePlane(
            position(triangle.mCorners[0]), position(triangle.mCorners[1]), position(triangle.mCorners[2]));
        out.WriteF32(plane.a);
        out.WriteF32(plane.b);
        out.WriteF32(plane.c);
        out.WriteF32(plane.d);
    }
    auto cornerOf = [&](const KvMeshCorner* corner) -> uint32_t {
        // A corner's number is its distance from the start of mCorners, so the pointer must point
        // into this mesh's array. The third corner gives 2, a null one 0.
        return corner && !mesh.mCorners.empty() ? static_cast<uint32_t>(corner - mesh.mCorners.data()) : 0;
    };
    for (const KvMeshTriangle& triangle : mesh.mTriangles) {
        for (const KvMeshCorner* corner : triangle.mCorners) {
            out.WriteU16(static_cast<uint16_t>(corner ? corner->mVertexIndex : 0));
        }
    }
    for (const KvMeshTriangle& triangle : mesh.mTriangles) {
        for (const KvMeshCorner* corner : triangle.mCorners) {
            out.WriteU16(static_cast<uint16_t>(cornerOf(corner)));
        }
    }
    const uint32_t c = mesh.GetCornerCount();
    out.WriteU32(c);
    // Before version 4 the set count is the number of texture indices.
    const uint32_t k = v >= 4 ? mesh.mTexCoordSetCount : static_cast<uint32_t>(header.mTextures.size());
    // Version 3 has no count here, because the length of the header's index list already carries
    // the same number.
    if (v >= 4) {
        out.WriteU32(k);
    }
    for (uint32_t i = 0; i < c; ++i) {
        const KvVector3& n = mesh.mCorners[i].mNormal;
        out.WriteF32(n.x);
        out.WriteF32(n.y);
        out.WriteF32(n.z);
    }
    for (uint32_t set = 0; set < k && set < 2; ++set) {
        for (uint32_t i = 0; i < c; ++i) {
            out.WriteF32(mesh.mCorners[i].mTexCoords[set][0]);
            out.WriteF32(mesh.mCorners[i].mTexCoords[set][1]);
        }
    }
    for (uint32_t i = 0; i < c; ++i) {
        WriteRgba(out, mesh.mCorners[i].mColor);
    }
}

} // namespace

void KvQOBWriter::WriteShaderList(KvBinaryWriter& out, const KvQOBParts& parts) {
    WriteList(out, parts);
}

// The version comes from the parts and also governs the sub-mesh headers. A version 5 body has
// mount points but no leading flags, which start at version 7.
void KvQOBWriter::WriteModelBody(KvBinaryWriter& out, const KvQOBParts& parts,
                                 const KvGeometryObject& geometry) {
    const uint32_t v = parts.mModelVersion;
    if (v >= 7) {
        out.WriteU8(geometry.mModelFlags[0]);
        out.WriteU8(geometry.mModelFlags[1]);
    }
    out.WriteU32(static_cast<uint32_t>(geometry.mPositions.size()));
    for (const KvVector3& p : geometry.mPositions) {
        out.WriteF32(p.x);
        out.WriteF32(p.y);
        out.WriteF32(p.z);
    }
    out.WriteU32(geometry.GetSubMeshCount());
    const KvQOBSubMeshHeader none;
    for (size_t i = 0; i < geometry.mSubMeshes.size(); ++i) {
        const KvQOBSubMeshHeader& header = i < parts.mSubMeshHeaders.size() ? parts.mSubMeshHeaders[i] : none;
        WriteSubMesh(out, geometry, *geometry.mSubMeshes[i], header, v);
    }
    if (v >= 5) {
        out.WriteU32(static_cast<uint32_t>(geometry.mMountPoints.size()));
        for (const KvMountPoint& point : geometry.mMountPoints) {
            WriteText(out, point.mName);
            // The point keeps its rotation as a quaternion while the body stores a matrix, so it
            // is converted here and written ahead of the position.
            KvMatrix33 rotation;
            rotation.SetFromQuaternion(point.mRotation);
            for (float f : rotation.m) {
                out.WriteF32(f);
            }
            out.WriteF32(point.mPosition.x);
            out.WriteF32(point.mPosition.y);
            out.WriteF32(point.mPosition.z);
        }
    }
}

void KvQOBWriter::Write(KvBinaryWriter& out, const KvQOBParts& parts, const KvGeometryObject& geometry) {
    WriteMarker(out, "BeginModel");
    WriteList(out, parts);
    KvChunkWriter list(out, 7, KvString(""), false, 0);
    out.WriteU32(1);
    const uint32_t v = parts.mModelVersion;
    KvChunkWriter model(out, 3, parts.mModelTag, v > 0, v);
    WriteModelBody(out, parts, geometry);
    model.End();
    list.End();
    WriteMarker(out, "EndModel");
}

// Opening with "wb" empties an existing file at once, so a write that fails later does not keep
// the old content.
bool KvQOBWriter::WriteBytes(const KvString& path, const KvBinaryWriter& bytes) {
    std::FILE* file = std::fopen(path.Chars(), "wb");
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(bytes.Data(), 1, bytes.Size(), file) == bytes.Size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may fail to reach the file only at that point.
    return std::fclose(file) == 0 && written;
}

bool KvQOBWriter::WriteFile(const KvString& path, const KvQOBParts& parts, const KvGeometryObject& geometry) {
    KvBinaryWriter out;
    Write(out, parts, geometry);
    return WriteBytes(path, out);
}
