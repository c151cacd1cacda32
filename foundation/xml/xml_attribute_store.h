#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct KvXMLAttribute;

// The attributes of the parsed tags, side by side in a few large blocks that the tags' arrays
// borrow: a parse then allocates per block instead of per tag, and the document gives them all
// back at once when it goes.
class KvXMLAttributeStore {
public:
    KvXMLAttributeStore() = default;
    KvXMLAttributeStore(const KvXMLAttributeStore&) = delete;
    KvXMLAttributeStore& operator=(const KvXMLAttributeStore&) = delete;
    ~KvXMLAttributeStore() { ReleaseAll(); }

    // count empty attributes, side by side, valid until ReleaseAll.
    KvXMLAttribute* Allocate(int32_t count);
    void ReleaseAll();

private:
    // Only the attributes handed out are built, so the unused end of a block is never written.
    struct Block {
        KvXMLAttribute* mData;
        size_t mUsed;
        size_t mSize;
    };
    std::vector<Block> mBlocks;
};

KvXMLAttributeStore& GetXMLAttributeStore();
