#include "foundation/xml/xml_attribute_store.h"

#include <new>

#include "foundation/xml/xml_tag.h"
#include "foundation/xml/xml_text_arena.h"

namespace {

// Blocks double from the first size up to the last, so a small file takes one small block and a
// large one a few large ones.
constexpr size_t kXmlFirstAttributeBlock = 256;
constexpr size_t kXmlLastAttributeBlock = 64 * 1024;

} // namespace

void KvXMLAttributeStore::AddBlock(size_t n) {
    size_t size = mBlocks.empty() ? kXmlFirstAttributeBlock : mBlocks.back().mSize * 2;
    if (size > kXmlLastAttributeBlock) {
        size = kXmlLastAttributeBlock;
    }
    if (size < n) {
        size = n;
    }
    auto* data = static_cast<KvXMLAttribute*>(::operator new(size * sizeof(KvXMLAttribute)));
    mBlocks.push_back(Block{data, 0, size});
}

void KvXMLAttributeStore::ReleaseAll() {
    for (const Block& block : mBlocks) {
        // A reader may have changed an attribute, which then owns its text; the others own
        // nothing and are not worth a destructor call each.
        for (size_t i = 0; i < block.mUsed; ++i) {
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
