#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/streams/binary_writer.h"
#include "framework/managers/block.h"

// Writes a compiled script: its string table, then its blocks in the order they were added.
// What it is given is written as given (parameter words included), so tests and fuzz seeds can
// write damaged scripts as well as good ones.
class OruCompiledScriptWriter {
public:
    void AddString(int32_t id, const std::string& text);
    void AddBlock(int32_t blockId, int32_t eventType, const std::vector<uint32_t>& params,
                  const std::vector<CodeItem>& code);

    int32_t GetStringCount() const { return mStringCount; }
    int32_t GetBlockCount() const { return mBlockCount; }
    std::vector<uint8_t> Bytes() const;
    // The bytes as the mission file carries them.
    std::string Letters() const;

private:
    KvBinaryWriter mStrings;
    KvBinaryWriter mBlocks;
    int32_t mStringCount = 0;
    int32_t mBlockCount = 0;
};
