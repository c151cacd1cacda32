/*
 * Gathers strings and blocks in two separate buffers, so calls to add either may come in any
 * order; Bytes joins them, each table behind its count, and leaves both buffers as they were.
 */
#include "script/compiled/compiled_script_writer.h"

#include "script/compiled/compiled_script_text.h"

void OruCompiledScriptWriter::AddString(int32_t id, const std::string& text) {
    mStrings.WriteI32(id);
    mStrings.WriteU32(static_cast<uint32_t>(text.size()));
    mStrings.WriteBytes(text.data(), text.size());
    ++mStringCount;
}

void OruCompiledScriptWriter::AddBlock(int32_t blockId, int32_t eventType,
                                       const std::vector<uint32_t>& params,
                                       const std::vector<CodeItem>& code) {
    mBlocks.WriteI32(blockId);
    mBlocks.WriteI32(eventType);
    // No count is written for the parameter words, so a reader has to know it from the event type.
    // The code items do get a count.
    for (uint32_t word : params) {
        mBlocks.WriteU32(word);
    }
    mBlocks.WriteI32(static_cast<int32_t>(code.size()));
    for (const CodeItem& item : code) {
        mBlocks.WriteI32(item.mKind);
        mBlocks.WriteU32(item.mValue);
    }
    ++mBlockCount;
}

std::vector<uint8_t> OruCompiledScriptWriter::Bytes() const {
    // The 8 is the room for the two 4-byte counts.
    KvBinaryWriter out(mStrings.Size() + mBlocks.Size() + 8);
    out.WriteI32(mStringCount);
    out.WriteBytes(mStrings.Data(), mStrings.Size());
    out.WriteI32(mBlockCount);
    out.WriteBytes(mBlocks.Data(), mBlocks.Size());
    return out.Take();
}

std::string OruCompiledScriptWriter::Letters() const {
    return OruEncodeScriptText(Bytes());
}
