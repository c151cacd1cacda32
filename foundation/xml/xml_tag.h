#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "foundation/containers/array.h"
#include "foundation/memory/memory_pool.h"
#include "foundation/strings/string.h"
#include "foundation/xml/guid.h"
#include "foundation/xml/xml_text_arena.h"

// Slots of the attribute storage past the tag's count are never read, so they hold no text
// until they are used: a pooled tag then costs no allocation per spare slot.
struct KvXMLAttribute {
    KvString mName;
    KvString mValue;
};

// The text content of a tag.
class KvXMLValue {
public:
    KvXMLValue() { KvXMLTextArena::LendEmpty(mText); }
    virtual ~KvXMLValue() = default;
    // An unallocated text is stored as the empty text, so readers never see null.
    virtual void SetText(const KvString& text);

    KvString mText;
};

// One element of an XML tree. Tags live in the "XMLTags" pool, never on their own: building a
// document reclaims every tag of the pool, so only one tree is valid at a time.
class KvXMLTag {
public:
    // No attribute storage until the first attribute: most tags have none.
    KvXMLTag() : mAttributes(0) {}

    // Empties the tag for reuse. Storage of its own stays, so a reused tag reallocates only when
    // it gets more attributes than it ever had; storage a parsed document lent it is let go.
    [[gnu::always_inline]] void Reset() {
        if (mAttributes.UsesLentStorage()) {
            mAttributes.UseLentStorage(nullptr, 0);
        } else if (mAttributes.GetCount() > 0) {
            // Only then: on a tag that never had storage, SetSize would make some.
            mAttributes.SetSize(0);
        }
        // The last use's text may lie in a text store that is gone: it is dropped, never written.
        KvXMLTextArena::LendEmpty(mValue.mText);
        mNextSibling = nullptr;
        mFirstChild = nullptr;
        mLastChild = nullptr;
    }

    // Null name or value is stored as the empty text. The one writer of mAttributes: each call
    // counts in GetAttributeAdds.
    void AddAttribute(const char* name, const char* value);
    void AddAttributeString(const KvString& name, const KvString& value);
    void SetValue(const KvString& text) { mValue.SetText(text); }
    // Appends at the end of the child list; the tag's own next-sibling link is left alone.
    void AddChild(KvXMLTag* tag);
    int32_t GetChildCount() const;
    // Parses the value as a GUID; logs and gives all zeros when it is not one.
    void GetGUID(KvGUID& guid) const;

    // The value of the first attribute of that name, or null.
    const KvString* FindAttribute(const char* name) const;

    // AddAttribute calls in the whole run. With KvString::GetBorrowsEnded it tells a store of
    // tags whether any of them may have taken storage of its own since it built them.
    static uint64_t GetAttributeAdds();

    KvString mName;
    // Grown only through AddAttribute, which the tag stores rely on.
    KvArray<KvXMLAttribute> mAttributes;
    KvXMLValue mValue;
    KvXMLTag* mNextSibling = nullptr;
    KvXMLTag* mFirstChild = nullptr;
    // Where AddChild appended last; trusted only while it still ends the list, so a long child
    // list is built in linear time.
    KvXMLTag* mLastChild = nullptr;
    KvXMLTag* mNextFree = nullptr;
};

KvMemoryPool<KvXMLTag>& GetXMLTagPool();

// A tag from the pool, reset. With a null name the tag keeps the name of its last use and the
// caller sets it.
KvXMLTag* NewXMLTag(const char* name);
KvXMLTag* NewXMLTagText(const char* name, const KvString& text);
// Value "TRUE" or "FALSE".
KvXMLTag* NewXMLTagBool(const char* name, bool value);
KvXMLTag* NewXMLTagGUID(const char* name, const KvGUID& guid);

// Writes the tag and everything below it, one element per line, indented by one tab per level.
void WriteXMLTag(std::ostream& out, const KvXMLTag* tag, int32_t depth);
// The text with ", &, < and > as entities; everything else as it is.
void WriteXMLEscaped(std::ostream& out, const KvString& text);

// The GUID as the 38 characters "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower case.
KvString FormatXMLGUID(const KvGUID& guid);

// "%.2f;%.2f;%.2f;" into buffer (truncated to size).
void FormatFloatTriple(float x, float y, float z, char* buffer, size_t size);
// Reads parts ended by ";" into x, y and z (atof each); a part after the last ";" and parts past
// the third are ignored, and outputs no part reaches are 0. False when fewer than three parts
// were found, or (with a log line) when a part is longer than a number can be.
bool ParseFloatTriple(const KvString& text, float& x, float& y, float& z);

// Longest part ParseFloatTriple converts.
inline constexpr size_t kMaxFloatTriplePart = 127;
