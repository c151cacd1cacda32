#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "foundation/xml/xml_tag.h"

// The attributes of the parsed tags, side by side in a few large blocks that the tags' arrays
// borrow: a parse then allocates per block instead of per tag, and the document gives them all
// back at once when it goes. Their texts are lent from the start, so while no borrowed text has
// been let go since the first block, none owns a buffer and the blocks are freed without a look.
class KvXMLAttributeStore {
public:
    KvXMLAttributeStore() = default;
    KvXMLAttributeStore(const KvXMLAttributeStore&) = delete;
    KvXMLAttributeStore& operator=(const KvXMLAttributeStore&) = delete;
    ~KvXMLAttributeStore() { ReleaseAll(); }

    // count empty attributes (lent empty texts), side by side, valid until ReleaseAll.
    KvXMLAttribute* Allocate(int32_t count) {
        const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
        if (mBlocks.empty() || mBlocks.back().mPopulated - mBlocks.back().mUsed < n) {
            Extend(n);
        }
        Block& block = mBlocks.back();
        KvXMLAttribute* attributes = block.mData + block.mUsed;
        block.mUsed += n;
        for (size_t i = 0; i < n; ++i) {
            auto* attribute = new (attributes + i) KvXMLAttribute();
            KvXMLTextArena::LendEmpty(attribute->mName);
            KvXMLTextArena::LendEmpty(attribute->mValue);
        }
        return attributes;
    }
    // Grows the `count` attributes at `attributes` by n empty ones in place, when they are the
    // last handed out and their block has room: a tag being written then grows without copying.
    // False, and nothing changed, otherwise.
    bool ExtendLast(KvXMLAttribute* attributes, int32_t count, int32_t n) {
        if (mBlocks.empty() || count < 0 || n <= 0) {
            return false;
        }
        Block& block = mBlocks.back();
        const size_t more = static_cast<size_t>(n);
        if (attributes + count != block.mData + block.mUsed || block.mPopulated - block.mUsed < more) {
            return false;
        }
        for (size_t i = 0; i < more; ++i) {
            auto* attribute = new (block.mData + block.mUsed + i) KvXMLAttribute();
            KvXMLTextArena::LendEmpty(attribute->mName);
            KvXMLTextArena::LendEmpty(attribute->mValue);
        }
        block.mUsed += more;
        return true;
    }
    void ReleaseAll();

private:
    // Makes n attributes from the end of the last block on usable: pages further into the
    // block, or a new block.
    void Extend(size_t n);
    void AddBlock(size_t n);

    // Only the attributes handed out are built, so the unused end of a block is never written.
    struct Block {
        KvXMLAttribute* mData;
        size_t mUsed;
        size_t mSize;
        // Attributes up to here lie on pages made resident already.
        size_t mPopulated;
        // Whether the pages are asked for ahead: only large blocks of fresh memory.
        bool mPopulate;
    };
    std::vector<Block> mBlocks;
    // KvString::GetBorrowsEnded when the first block was made.
    uint64_t mBorrowsEnded = 0;
};

KvXMLAttributeStore& GetXMLAttributeStore();
