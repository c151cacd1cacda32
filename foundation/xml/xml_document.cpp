#include "foundation/xml/xml_document.h"

#include <ostream>

#include "foundation/xml/xml_attribute_store.h"
#include "foundation/xml/xml_tag_store.h"
#include "foundation/xml/xml_text_arena.h"

namespace {

// The blocks the "XMLTags" pool is built with; a document that grew it past them gives the rest
// back when it goes.
constexpr int32_t kXmlTagPoolBlocks = 4;

// Numbers the trees: each document's construction starts the next one.
uint64_t gXmlTree = 0;

// Every tag free again, the pool back to its first blocks, and the texts and attributes the last
// tree borrowed given back.
void ReleaseXMLTree() {
    GetXMLTagStore().ReleaseAll(GetXMLTagPool(), kXmlTagPoolBlocks);
    GetXMLAttributeStore().ReleaseAll();
    GetXMLTextArena().ReleaseAll();
}

} // namespace

KvXMLDocument::KvXMLDocument() : mTree(++gXmlTree) {
    ReleaseXMLTree();
}

KvXMLDocument::KvXMLDocument(const char* rootName) : mTree(++gXmlTree) {
    ReleaseXMLTree();
    mRoot = NewXMLTag(rootName);
}

KvXMLDocument::~KvXMLDocument() {
    // A document that outlives a later one must not take the later tree's storage with it.
    if (mTree == gXmlTree) {
        ReleaseXMLTree();
    }
}

bool KvXMLDocument::Load(std::istream& in, const char* stopTag) {
    mParser.reset();
    mParser = std::make_unique<KvXMLParser>();
    const bool ok = mParser->Parse(in, stopTag);
    mRoot = mParser->GetRoot();
    return ok;
}

KvXMLTag* KvXMLDocument::GetRootIfNamed(const char* name) const {
    if (!mRoot || !name || !mRoot->mName.EqualsChars(name)) {
        return nullptr;
    }
    return mRoot;
}

KvXMLTag* KvXMLDocument::GetRoot() const {
    return mRoot;
}

const char* KvXMLDocument::GetErrorText() const {
    return mParser ? mParser->GetErrorText() : "";
}

void KvXMLDocument::Write(std::ostream& out) const {
    if (!mRoot) {
        return;
    }
    WriteXMLTag(out, mRoot, 0);
    out << '\n';
    out.flush();
}
