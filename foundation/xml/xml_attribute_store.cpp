#include "foundation/xml/xml_attribute_store.h"

#include <new>

#include "foundation/xml/xml_tag.h"
#include "foundation/xml/xml_text_arena.h"
#include "platform/system/memory_pages.h"

namespace {

// Blocks double from the first size up to the last, so a small file takes one small block and a
// large one a few large ones.
constexpr size_t kXmlFirstAttributeBlock = 256;
constexpr size_t kXmlLastAttributeBlock = 64 * 1024;
// In blocks larger than this (only large files take them) of fresh memory, pages are made resident ahead of
// the attributes built on them, at least the first count at a time and at most as many as the block already
// holds; smaller blocks fault in as they are written, which costs less than asking.
constexpr size_t kXmlPopulatedAttributeBlock = 64 * 1024 / sizeof(KvXMLAttribute);
constexpr size_t kXmlFirstAttributePopulate = 16 * 1024 / sizeof(KvXMLAttribute);

} // namespace

void KvXMLAttributeStore::Extend(size_t n) {
    if (mBlocks.empty() || mBlocks.back().mSize - mBlocks.back().mUsed < n) {
        AddBlock(n);
    }
    Block& block = mBlocks.back();
    size_t end = block.mSize;
    if (block.mPopulate) {
        const size_t ahead =
            block.mUsed > kXmlFirstAttributePopulate ? block.mUsed : kXmlFirstAttributePopulate;
        if (block.mSize - block.mUsed - n > ahead) {
            end = block.mUsed + n + ahead;
        }
        PlatPopulatePages(block.mData + block.mPopulated, (end - block.mPopulated) * sizeof(KvXMLAttribute));
    }
    block.mPopulated = end;
}

void KvXMLAttributeStore::AddBlock(size_t n) {
    size_t size = mBlocks.empty() ? kXmlFirstAttributeBlock : mBlocks.back().mSize * 2;
    if (size > kXmlLastAttributeBlock) {
        size = kXmlLastAttributeBlock;
    }
    if (size < n) {
        size = n;
    }
    if (mBlocks.empty()) {
        mBorrowsEnded = KvString::GetBorrowsEnded();
    }
    auto* data = static_cast<KvXMLAttribute*>(::operator new(size * sizeof(KvXMLAttribute)));
    const bool populate =
        size > kXmlPopulatedAttributeBlock && !PlatIsFirstPageResident(data, size * sizeof(KvXMLAttribute));
    mBlocks.push_back(Block{data, 0, size, 0, populate});
}

void KvXMLAttributeStore::ReleaseAll() {
    const bool untouched = KvString::GetBorrowsEnded() == mBorrowsEnded;
    for (const Block& block : mBlocks) {
        // A reader may have changed an attribute, which then owns its text; the others own
        // nothing and are not worth a destructor call each.
        for (size_t i = 0; !untouched && i < block.mUsed; ++i) {
            KvXMLAttribute& attribute = block.mData[i];
            if (!KvXMLTextArena::IsLent(attribute.mName) || !KvXMLTextArena::IsLent(attribute.mValue)) {
                attribute.~KvXMLAttribute();
            }
        }
        ::operator delete(block.mData);
    }
    mBlocks.clear();
}

KvXMLAttributeStore& GetXMLAttributeStore() {
    static KvXMLAttributeStore store;
    return store;
}
