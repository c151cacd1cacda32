#pragma once

#include <cstdint>

#include "foundation/files/file_name.h"

class KvBinaryReader;
class KvNode;

// The reader of ANM files: animation records, each read by the animated node of an existing tree
// whose name begins with the record's tag.
class ANMLoader {
public:
    // Records one file may hold; the bytes left bound them first.
    static constexpr uint32_t kMaxRecords = 4096;

    ANMLoader() = default;
    virtual ~ANMLoader() = default;
    ANMLoader(const ANMLoader&) = delete;
    ANMLoader& operator=(const ANMLoader&) = delete;

    // False when the file is missing (silently) or damaged, or a record names no animated node
    // of the tree (with a line); the records before stay read.
    bool Load(const KvFileName& fileName, KvNode* node);
    bool Parse(KvBinaryReader& in, const KvString& path, KvNode* node);

    uint32_t mHeaderValue1 = 0;
    uint32_t mHeaderValue2 = 0;
};
