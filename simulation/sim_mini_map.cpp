#include "simulation/sim_mini_map.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

void SimMiniMap::Write(KvBinaryWriter& out) const {
    out.WriteU32(0);
    out.WriteF32(mZoom);
}

void SimMiniMap::Read(KvBinaryReader& in) {
    in.ReadU32();
    const float zoom = in.ReadF32();
    if (in.Ok()) {
        mZoom = zoom;
    }
}
