#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "foundation/xml/xml_parser.h"
#include "foundation/xml/xml_tag.h"

// Owns the parse of one XML file, or the root of a tree to write. Building a document makes every tag
// of the pool free again, which invalidates every tree obtained before, including that of a
// document that still exists: take what you need out of a tree before building the next one. A
// tree also ends with its document, which gives back the texts, attributes and pool blocks it
// took, so a large file does not hold its memory for the rest of the run.
class KvXMLDocument {
public:
    // For reading: no root until Load.
    KvXMLDocument();
    // For writing: the root is a new tag of that name.
    explicit KvXMLDocument(const char* rootName);
    virtual ~KvXMLDocument();
    KvXMLDocument(const KvXMLDocument&) = delete;
    KvXMLDocument& operator=(const KvXMLDocument&) = delete;

    // Parses the stream, stopping at the first element named stopTag (null: none). True when
    // no parse error occurred; the error text says what went wrong otherwise.
    bool Load(std::istream& in, const char* stopTag = nullptr);
    // The root when its name is exactly `name`, else null.
    KvXMLTag* GetRootIfNamed(const char* name) const;
    KvXMLTag* GetRoot() const;
    // Empty before the first Load.
    const char* GetErrorText() const;
    // The tree, one element per line, then a line feed; nothing without a root. No declaration.
    void Write(std::ostream& out) const;

private:
    KvXMLTag* mRoot = nullptr;
    std::unique_ptr<KvXMLParser> mParser;
    // Which tree this document started; only the latest one's storage is given back.
    uint64_t mTree;
};
