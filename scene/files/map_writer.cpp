/*
 * Serialises a KvMapFile into one stream, section after section in a fixed order: begin string and
 * header word, shader list, geometries, portals, occluders, lights, fog, objects, then the
 * simulation bytes. The map version is parsed from the end of the begin string and decides whether
 * the occluder and fog sections exist at all. Inside a section, the version of a record or list
 * picks the fields or the form written. Sections are nested chunks, so an inner chunk is ended
 * before the one around it.
 */
#include "scene/files/map_writer.h"

#include <cstdlib>
#include <string>

#include "foundation/streams/binary_writer.h"
#include "render/models/chunk.h"
#include "render/objects/geometry_object.h"
#include "scene/files/pob_writer.h"
#include "scene/files/qob_writer.h"
#include "scene/files/rob_writer.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"

namespace {

// Parses the last three characters, so "BeginMap4.0" gives "4.0" and 4.0f. A string shorter than
// three characters, or a tail that does not start with a number, gives 0, which leaves out both
// the occluder and the fog section.
float VersionOf(const KvString& begin) {
    const uint32_t length = begin.Length();
    if (length < 3) {
        return 0.0f;
    }
    const std::string tail(begin.Chars() + length - 3);
    char* end = nullptr;
    const float value = std::strtof(tail.c_str(), &end);
    return end == tail.c_str() ? 0.0f : value;
}

void WriteOccluder(KvBinaryWriter& out, const KvMapFile::Occluder& o) {
    KvChunkWriter chunk(out, o.mChunkId, o.mTag, o.mVersion > 0, o.mVersion);
    out.WriteU16(o.mIndex);
    out.WriteU32(o.mRoom);
    // Version 2 brings the distance test and the model. The flag bytes are written even when zero,
    // the fields behind them only when nonzero, so a reader needs the flag to know what follows.
    if (o.mVersion >= 2) {
        out.WriteU8(o.mDistanceTest);
        if (o.mDistanceTest) {
            out.WriteU8(o.mDistanceMode);
            out.WriteF32(o.mDistance);
        }
        out.WriteU8(o.mHasModel);
        if (o.mHasModel) {
            WriteKvString(out, o.mModel);
        }
    }
    if (o.mChunkId == 41) {
        if (o.mVersion >= 2) {
            out.WriteU8(o.mOneSided);
        }
        out.WriteU32(static_cast<uint32_t>(o.mPoints.size()));
        for (const KvVector3& p : o.mPoints) {
            WriteVector3(out, p);
        }
    } else {
        WriteVector3(out, o.mFirst);
        WriteVector3(out, o.mSecond);
        out.WriteF32(o.mValues[0]);
        out.WriteF32(o.mValues[1]);
        // A trapezoid stores three values, a rectangle two, so mValues[2] is dropped for the
        // latter.
        if (o.mChunkId == 44) {
            out.WriteF32(o.mValues[2]);
        }
    }
    chunk.End();
}

} // namespace

void KvMAPWriter::Write(KvBinaryWriter& out, const KvMapFile& map) {
    const float version = VersionOf(map.mBegin);
    WriteKvString(out, map.mBegin);
    out.WriteU32(map.mHeaderValue);
    KvQOBWriter::WriteShaderList(out, map.mShaders);

    KvChunkWriter geometries(out, 7, KvString(""), false, 0);
    out.WriteU32(static_cast<uint32_t>(map.mGeometries.size()));
    for (const KvMapFile::Geometry& g : map.mGeometries) {
        KvChunkWriter entry(out, g.mChunkId, g.mGeometry->mName, g.mChunkVersion > 0, g.mChunkVersion);
        // Without headers of its own a geometry uses those of the shader list. Otherwise the
        // shared parts are copied and only the headers replaced, since the next geometry needs the
        // list unchanged.
        if (g.mSubMeshHeaders.empty()) {
            KvROBWriter::WriteModelChunkContent(out, map.mShaders, g.mParts, *g.mGeometry);
        } else {
            KvQOBParts headers = map.mShaders;
            headers.mSubMeshHeaders = g.mSubMeshHeaders;
            KvROBWriter::WriteModelChunkContent(out, headers, g.mParts, *g.mGeometry);
        }
        entry.End();
    }
    geometries.End();

    KvChunkWriter portals(out, 9, KvString(""), false, 0);
    out.WriteU32(static_cast<uint32_t>(map.mPortals.size()));
    for (const KvMapFile::Portal& p : map.mPortals) {
        KvChunkWriter record(out, 0, p.mTag, p.mVersion > 0, p.mVersion);
        out.WriteU32(static_cast<uint32_t>(p.mCorners.size()));
        for (const KvVector3& corner : p.mCorners) {
            WriteVector3(out, corner);
        }
        out.WriteU32(p.mRoomA);
        out.WriteU32(p.mRoomB);
        if (p.mVersion >= 2) {
            out.WriteU8(p.mHasModel);
            // Only the exact value 1 puts a name after the byte, unlike the occluder's flag, where
            // any nonzero value does.
            if (p.mHasModel == 1) {
                WriteKvString(out, p.mModel);
            }
        }
        record.End();
    }
    portals.End();

    // An older map drops the section whatever mOccluders holds; from 3.0 on an empty list still
    // gets its chunk and a count of zero.
    if (version >= 3.0f) {
        KvChunkWriter occluders(out, 40, KvString(""), false, 0);
        out.WriteU32(static_cast<uint32_t>(map.mOccluders.size()));
        for (const KvMapFile::Occluder& o : map.mOccluders) {
            WriteOccluder(out, o);
        }
        occluders.End();
    }

    KvChunkWriter lights(out, 13, KvString(""), false, 0);
    out.WriteU32(static_cast<uint32_t>(map.mLights.size()));
    for (const KvMapFile::Light& l : map.mLights) {
        KvChunkWriter record(out, 1, l.mLight->mName, l.mVersion > 0, l.mVersion);
        if (l.mVersion <= 3) {
            l.mLight->WriteOld(out);
        } else {
            l.mLight->Write(out, l.mVersion);
        }
        record.End();
    }
    lights.End();

    if (version >= 4.0f) {
        KvChunkWriter fog(out, 55, KvString(""), false, 0);
        out.WriteU32(static_cast<uint32_t>(map.mFogVolumes.size()));
        for (const KvMapFile::Fog& f : map.mFogVolumes) {
            KvChunkWriter record(out, 56, KvString(""), false, 0);
            WriteKvString(out, f.mName);
            for (float value : f.mValues) {
                out.WriteF32(value);
            }
            record.End();
        }
        fog.End();
    }

    KvChunkWriter objects(out, 10, KvString(""), map.mObjectListVersion > 0, map.mObjectListVersion);
    out.WriteU32(static_cast<uint32_t>(map.mObjects.size()));
    for (const KvNode* node : map.mObjects) {
        // From list version 5 on each tree sits in a chunk of its own bearing the top node's name;
        // before that the trees follow each other bare.
        if (map.mObjectListVersion >= 5) {
            KvChunkWriter object(out, 0, node->mName, false, 0);
            KvPOBWriter::WriteNodeTree(out, *node, map.mObjectListVersion);
            object.End();
        } else {
            KvPOBWriter::WriteNodeTree(out, *node, map.mObjectListVersion);
        }
    }
    objects.End();
    if (!map.mSimulationSections.empty()) {
        out.WriteBytes(map.mSimulationSections.data(), map.mSimulationSections.size());
    }
}
