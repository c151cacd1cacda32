#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "foundation/memory/memory_pool.h"
#include "foundation/xml/xml_tag.h"
#include "foundation/xml/xml_text_arena.h"

// The tags a parse adds to the "XMLTags" pool, side by side in a few large blocks that the
// pool's blocks borrow: growing the pool then costs no allocation per block. A tag is built only
// when the parser takes it, so its memory is first written between the parser's other work
// instead of a block at a time. Every text of a tag built here is lent from the start, so while
// no borrowed text has been let go and no attribute added since the first block, none of them
// owns anything and the blocks are simply freed; otherwise one sweep destroys the tags that own
// something.
class KvXMLTagStore {
public:
    KvXMLTagStore() = default;
    KvXMLTagStore(const KvXMLTagStore&) = delete;
    KvXMLTagStore& operator=(const KvXMLTagStore&) = delete;
    ~KvXMLTagStore() { FreeBlocks(); }

    // A new tag, reset, handed out by the pool already (its block is one of the pool's); null
    // when no memory could be had.
    [[gnu::always_inline]] KvXMLTag* NewTag(KvMemoryPool<KvXMLTag>& pool) {
        if (mNext == mLimit && !GrowPool(pool)) {
            return nullptr;
        }
        KvXMLTag* tag = new (mNext++) KvXMLTag();
        // Named with a lent text, so that naming it later (NewXMLTag) lets go of a borrow.
        KvXMLTextArena::LendEmpty(tag->mName);
        return tag;
    }
    // The pool back to its first `keep` blocks (fewer when blocks built here came earlier), then
    // the tags built here destroyed and their storage freed.
    void ReleaseAll(KvMemoryPool<KvXMLTag>& pool, int32_t keep);

private:
    // Gives the pool one more of its blocks from here, as handed out, and makes it the range
    // NewTag builds in. False when no memory could be had.
    bool GrowPool(KvMemoryPool<KvXMLTag>& pool);
    void FreeBlocks();

    struct Block {
        KvXMLTag* mData;
        // Tags the pool has blocks over; all are built but those from mNext to mLimit.
        size_t mUsed;
        size_t mSize;
        // Tags up to here lie on pages made resident already.
        size_t mPopulated;
        // Whether the pages are asked for ahead: only blocks of fresh memory.
        bool mPopulate;
    };
    std::vector<Block> mBlocks;
    // The tags of the pool's latest block from here that are not built yet.
    KvXMLTag* mNext = nullptr;
    KvXMLTag* mLimit = nullptr;
    // The pool's index of the first block built here; -1 when there is none.
    int32_t mFirstPoolBlock = -1;
    // KvString::GetBorrowsEnded and KvXMLTag::GetAttributeAdds when the first block was built.
    uint64_t mBorrowsEnded = 0;
    uint64_t mAttributeAdds = 0;
};

KvXMLTagStore& GetXMLTagStore();
