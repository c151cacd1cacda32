#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "render/models/qob_loader.h"
#include "render/models/rob_loader.h"

class KvBinaryWriter;
class KvGeometryObject;
class KvNode;
class LightData;

// What a map file holds, for the writer: each list as its records, each record with the version
// and tag its chunk carries. Geometries, lights and objects are the caller's and are not copied.
struct KvMapFile {
    struct Geometry {
        // 4 for a room's geometry; any other id for a model the map places.
        uint32_t mChunkId = 4;
        uint32_t mChunkVersion = 1;
        const KvGeometryObject* mGeometry = nullptr;
        // The inner header and the extension bytes (the simulation's collision section).
        KvROBChunkParts mParts;
        // The index fields of its sub-meshes' headers; none: those of the shader list.
        std::vector<KvQOBSubMeshHeader> mSubMeshHeaders;
    };
    struct Portal {
        KvString mTag{"portal"};
        uint32_t mVersion = 2;
        // Four for a portal the reader takes.
        std::vector<KvVector3> mCorners;
        uint32_t mRoomA = 0;
        uint32_t mRoomB = 0;
        uint8_t mHasModel = 0;
        KvString mModel;
    };
    struct Occluder {
        // 41 a polygon, 42 a rectangle, 44 a trapezoid.
        uint32_t mChunkId = 41;
        KvString mTag{"occluder"};
        uint32_t mVersion = 2;
        uint16_t mIndex = 0;
        uint32_t mRoom = 0;
        uint8_t mDistanceTest = 0;
        uint8_t mDistanceMode = 0;
        float mDistance = 0.0f;
        uint8_t mHasModel = 0;
        KvString mModel;
        uint8_t mOneSided = 0;
        std::vector<KvVector3> mPoints;
        // The rectangle's and trapezoid's bottom centre and top centre, half widths and height.
        KvVector3 mFirst;
        KvVector3 mSecond;
        float mValues[3] = {0.0f, 0.0f, 0.0f};
    };
    struct Light {
        // Versions 0 to 3 in the old form, 4 and 5 in the new one.
        uint32_t mVersion = 5;
        const LightData* mLight = nullptr;
    };
    struct Fog {
        KvString mName;
        float mValues[10] = {};
    };

    // Its last three characters are the map version.
    KvString mBegin{"BeginMap4.0"};
    uint32_t mHeaderValue = 0;
    KvQOBParts mShaders;
    std::vector<Geometry> mGeometries;
    std::vector<Portal> mPortals;
    std::vector<Occluder> mOccluders;
    std::vector<Light> mLights;
    std::vector<Fog> mFogVolumes;
    uint32_t mObjectListVersion = 5;
    // Each tree's top node carries the object's name.
    std::vector<const KvNode*> mObjects;
    // The simulation's sections (room list, transition lines), written as they are.
    std::vector<uint8_t> mSimulationSections;
};

// Writes map files in the form the map reader reads. The occluder and fog lists are written only
// for map versions that have them.
class KvMAPWriter {
public:
    static void Write(KvBinaryWriter& out, const KvMapFile& map);
};
