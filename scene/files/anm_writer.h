#pragma once

#include <cstdint>
#include <vector>

class KvBinaryWriter;
class KvNode;

// Writes ANM files in the form the ANM reader reads: the header values, then one record per
// node, tagged with its name, holding its animation. A node that is not animated is left out.
class KvANMWriter {
public:
    static void Write(KvBinaryWriter& out, uint32_t headerValue1, uint32_t headerValue2,
                      const std::vector<const KvNode*>& nodes, uint32_t recordVersion);
};
