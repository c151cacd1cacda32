#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/memory/memory_pool.h"
#include "foundation/xml/xml_tag.h"

// The tags a parse adds to the "XMLTags" pool, built side by side in a few large blocks that the
// pool's blocks borrow: growing the pool then costs no allocation per block, and giving the tree
// back is one sweep that destroys only what a reader gave a buffer of its own.
class KvXMLTagStore {
public:
    KvXMLTagStore() = default;
    KvXMLTagStore(const KvXMLTagStore&) = delete;
    KvXMLTagStore& operator=(const KvXMLTagStore&) = delete;
    ~KvXMLTagStore() { FreeBlocks(); }

    // Grows the pool by one of its blocks, built here. False when no memory could be had.
    bool GrowPool(KvMemoryPool<KvXMLTag>& pool);
    // The pool back to its first `keep` blocks (fewer when blocks built here came earlier), then
    // the tags built here destroyed and their storage freed.
    void ReleaseAll(KvMemoryPool<KvXMLTag>& pool, int32_t keep);

private:
    void FreeBlocks();

    struct Block {
        KvXMLTag* mData;
        size_t mUsed;
        size_t mSize;
        // Tags up to here lie on pages made resident already.
        size_t mPopulated;
        // Whether the pages are asked for ahead: only blocks of fresh memory.
        bool mPopulate;
    };
    std::vector<Block> mBlocks;
    // The pool's index of the first block built here; -1 when there is none.
    int32_t mFirstPoolBlock = -1;
};

KvXMLTagStore& GetXMLTagStore();
