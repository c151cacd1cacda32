#include "foundation/xml/xml_document.h"

#include <ostream>

#include "foundation/xml/xml_text_arena.h"

KvXMLDocument::KvXMLDocument() {
    GetXMLTagPool().ReclaimAll();
    GetXMLTextArena().ReleaseAll();
}

KvXMLDocument::KvXMLDocument(const char* rootName) {
    GetXMLTagPool().ReclaimAll();
    GetXMLTextArena().ReleaseAll();
    mRoot = NewXMLTag(rootName);
}

KvXMLDocument::~KvXMLDocument() = default;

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
