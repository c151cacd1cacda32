// A level's stored path data: the first byte chooses a run of path points or a route table; the
// next bytes give the level's point count (and, for routes, its line count), so indices past
// them are met often. Both have writers: what reads is written, read again and written again,
// and the two must match. A refused read appends nothing.
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "world/paths/level_route_table.h"
#include "world/paths/path_point.h"

namespace {

void FzPathPoints(KvBinaryReader& in, int32_t pointCount) {
    KvArray<KvPathPoint> points(1);
    while (!in.AtEnd() && points.GetCount() < pointCount) {
        KvPathPoint point;
        if (!point.Read(in, pointCount)) {
            FzCheck(!in.Ok() && point.GetLinkCount() == 0, "a refused point fails its reader, without links");
            return;
        }
        points.Add(point);
    }
    KvBinaryWriter out;
    for (const KvPathPoint& point : points) {
        point.Write(out);
    }
    KvBinaryReader back(out.Data(), out.Size(), "written points");
    KvBinaryWriter outAgain;
    for (int32_t i = 0; i < points.GetCount(); ++i) {
        KvPathPoint again;
        FzCheck(again.Read(back, pointCount), "a written point reads back");
        again.Write(outAgain);
    }
    FzCheck(back.AtEnd() && outAgain.Bytes() == out.Bytes(), "points write back to the same bytes");
}

void FzRoutes(KvBinaryReader& in, int32_t pointCount, int32_t lineCount) {
    KvLevelRouteTable table;
    if (!table.Read(in, pointCount, lineCount)) {
        FzCheck(!in.Ok() && table.GetRouteCount() == 0, "a refused route table appends nothing");
        return;
    }
    KvBinaryWriter out;
    table.Write(out);
    KvLevelRouteTable again;
    KvBinaryReader back(out.Data(), out.Size(), "written routes");
    FzCheck(again.Read(back, pointCount, lineCount) && back.AtEnd(), "written routes read back whole");
    KvBinaryWriter outAgain;
    again.Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "routes write back to the same bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvBinaryReader in(data, size, "fuzz.sht");
    const uint8_t choice = in.ReadU8();
    const int32_t pointCount = in.ReadU8();
    const int32_t lineCount = in.ReadU8();
    if (!in.Ok()) {
        return 0;
    }
    if (choice % 2 == 0) {
        FzPathPoints(in, pointCount);
    } else {
        FzRoutes(in, pointCount, lineCount);
    }
    return 0;
}
