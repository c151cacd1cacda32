#include "foundation/xml/xml_tag_store.h"

#include <new>

#include "platform/system/memory_pages.h"

namespace {

// Blocks double, in pool blocks, from the first size to the last: a small file takes one small
// block and a large one a few large ones.
constexpr size_t kXmlFirstTagBlocks = 4;
constexpr size_t kXmlLastTagBlocks = 64;

// In blocks of fresh memory, pages are made resident ahead of the tags built on them, at least this many
// bytes at a time and at most as many as the block already holds, so a small tree touches little more than it
// uses.
constexpr size_t kXmlFirstTagPopulate = 16 * 1024;

bool XmlTagOwnsNothing(const KvXMLTag& tag) {
    const auto lentOrNone = [](const KvString& s) { return !s.IsAllocated() || KvXMLTextArena::IsLent(s); };
    return lentOrNone(tag.mName) && lentOrNone(tag.mValue.mText) &&
           (tag.mAttributes.UsesLentStorage() || !tag.mAttributes.GetData());
}

} // namespace

bool KvXMLTagStore::GrowPool(KvMemoryPool<KvXMLTag>& pool) {
    const size_t n = static_cast<size_t>(pool.GetObjectsPerBlock());
    if (mBlocks.empty() || mBlocks.back().mSize - mBlocks.back().mUsed < n) {
        size_t blocks = mBlocks.empty() ? kXmlFirstTagBlocks : mBlocks.back().mSize / n * 2;
        if (blocks > kXmlLastTagBlocks) {
            blocks = kXmlLastTagBlocks;
        }
        const size_t bytes = blocks * n * sizeof(KvXMLTag);
        auto* data = static_cast<KvXMLTag*>(::operator new(bytes, std::nothrow));
        if (!data) {
            return false;
        }
        if (mBlocks.empty()) {
            mBorrowsEnded = KvString::GetBorrowsEnded();
            mAttributeAdds = KvXMLTag::GetAttributeAdds();
        }
        mBlocks.push_back(Block{data, 0, blocks * n, 0, !PlatIsFirstPageResident(data, bytes)});
    }
    Block& block = mBlocks.back();
    KvXMLTag* tags = block.mData + block.mUsed;
    if (block.mPopulate && block.mUsed + n > block.mPopulated) {
        size_t ahead = block.mUsed * sizeof(KvXMLTag);
        if (ahead < kXmlFirstTagPopulate) {
            ahead = kXmlFirstTagPopulate;
        }
        size_t end = block.mUsed + n + ahead / sizeof(KvXMLTag);
        if (end > block.mSize) {
            end = block.mSize;
        }
        PlatPopulatePages(block.mData + block.mPopulated, (end - block.mPopulated) * sizeof(KvXMLTag));
        block.mPopulated = end;
    }
    const int32_t index = pool.GetBlockCount();
    if (!pool.AdoptHandedOutBlock(tags, static_cast<int32_t>(n))) {
        return false;
    }
    block.mUsed += n;
    mNext = tags;
    mLimit = tags + n;
    if (mFirstPoolBlock < 0) {
        mFirstPoolBlock = index;
    }
    return true;
}

void KvXMLTagStore::ReleaseAll(KvMemoryPool<KvXMLTag>& pool, int32_t keep) {
    pool.ReleaseBlocksPast(mFirstPoolBlock >= 0 && mFirstPoolBlock < keep ? mFirstPoolBlock : keep);
    FreeBlocks();
}

void KvXMLTagStore::FreeBlocks() {
    const bool untouched =
        KvString::GetBorrowsEnded() == mBorrowsEnded && KvXMLTag::GetAttributeAdds() == mAttributeAdds;
    if (!mBlocks.empty()) {
        mBlocks.back().mUsed -= static_cast<size_t>(mLimit - mNext);
    }
    for (const Block& block : mBlocks) {
        for (size_t i = 0; !untouched && i < block.mUsed; ++i) {
            KvXMLTag& tag = block.mData[i];
            if (!XmlTagOwnsNothing(tag)) {
                tag.~KvXMLTag();
            }
        }
        ::operator delete(block.mData);
    }
    mBlocks.clear();
    mNext = mLimit = nullptr;
    mFirstPoolBlock = -1;
}

KvXMLTagStore& GetXMLTagStore() {
    static KvXMLTagStore store;
    return store;
}
