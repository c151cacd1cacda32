/*
 * Builds, searches and writes an in-memory tree of XML elements, and converts GUIDs and float
 * triples to and from the texts such a tree holds. NewXMLTag and its variants take a tag from one
 * shared pool and reset it; AddAttribute and AddChild then fill it, and WriteXMLTag walks the
 * finished tree recursively into a stream. AddAttribute places slots and texts in shared stores,
 * so they last only as long as those stores keep them. The count of its calls is shared too and
 * tells the tag store whether its tags can be freed without a sweep.
 */
#include "foundation/xml/xml_tag.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/xml/xml_attribute_store.h"
#include "foundation/xml/xml_text_arena.h"

void KvXMLValue::SetText(const KvString& text) {
    if (text.IsAllocated()) {
        mText = text;
    } else {
        mText = "";
    }
}

namespace {

// Tags belong to the one thread that parses and writes XML (the pool is shared by all tags).
uint64_t gXmlAttributeAdds = 0;

// A written tree's texts go to the text store its tags are reclaimed with, as a parsed tree's do:
// one buffer per attribute text made writing a large tree cost mostly allocator time.
void XmlLendCopy(KvString& s, const char* text) {
    // Null is measured as zero, so it takes the same path as an empty text and needs no arena
    // space.
    const size_t length = text ? std::strlen(text) : 0;
    if (length == 0) {
        KvXMLTextArena::LendEmpty(s);
        return;
    }
    // One byte more than the length, so that the terminator is copied along: "ab" takes 3 bytes.
    char* kept = GetXMLTextArena().Allocate(length + 1);
    std::memcpy(kept, text, length + 1);
    KvXMLTextArena::Lend(s, kept, static_cast<uint32_t>(length));
}

// Moves a text between attribute slots: a lent one is lent again instead of copied.
void XmlTakeText(KvString& to, KvString& from) {
    // After this both slots refer to the same characters, which works because a lent text belongs
    // to the arena and not to a slot. A value assigned by hand may own its buffer, and that
    // ownership has to move with it.
    if (KvXMLTextArena::IsLent(from)) {
        KvXMLTextArena::Lend(to, from.Chars(), from.Length());
    } else {
        to = std::move(from);
    }
}

} // namespace

uint64_t KvXMLTag::GetAttributeAdds() {
    return gXmlAttributeAdds;
}

void KvXMLTag::AddAttribute(const char* name, const char* value) {
    // Counted before anything can fail, so the count may run high but never low: KvXMLTagStore
    // skips its destroying sweep only while the count stands still.
    ++gXmlAttributeAdds;
    // The slots and texts come from the stores the tree is reclaimed with, as a parsed tree's
    // do: storage of the tag's own would be freed slot by slot, and writing a large tree was
    // mostly allocator time.
    constexpr int32_t kStep = 4;
    const int32_t index = mAttributes.GetCount();
    const int32_t capacity = mAttributes.GetCapacity();
    KvXMLAttributeStore& store = GetXMLAttributeStore();
    // A tag without slots gets 4. The fifth attribute finds all 4 used: if the store can extend
    // them in place there are 8, and later 12; otherwise a new run of 4 * 2 = 8 slots, and later
    // 16, is allocated and the texts are taken over.
    if (!mAttributes.GetData() || index == capacity) {
        if (mAttributes.GetData() && mAttributes.UsesLentStorage() &&
            store.ExtendLast(mAttributes.GetData(), capacity, kStep)) {
            mAttributes.UseLentStorage(mAttributes.GetData(), capacity + kStep);
        } else {
            // Doubling keeps a long list linear when other tags grew in between.
            const int32_t grown = index < kStep ? kStep : index * 2;
            KvXMLAttribute* storage = store.Allocate(grown);
            for (int32_t i = 0; i < index; ++i) {
                XmlTakeText(storage[i].mName, mAttributes[i].mName);
                XmlTakeText(storage[i].mValue, mAttributes[i].mValue);
            }
            mAttributes.UseLentStorage(storage, grown);
        }
    }
    if (!mAttributes.SetSize(index + 1)) {
        return;
    }
    KvXMLAttribute& attribute = mAttributes[index];
    XmlLendCopy(attribute.mName, name);
    XmlLendCopy(attribute.mValue, value);
}

void KvXMLTag::AddAttributeString(const KvString& name, const KvString& value) {
    AddAttribute(name.Chars(), value.Chars());
}

void KvXMLTag::AddChild(KvXMLTag* tag) {
    if (!mFirstChild) {
        mFirstChild = tag;
        mLastChild = tag;
        return;
    }
    KvXMLTag* last = mLastChild;
    // A remembered tail that has a sibling is no longer the end: tags were linked by hand, or the
    // tag appended last brought siblings along. The end is then searched from the first child, so
    // that nothing already linked is cut off.
    if (!last || last->mNextSibling) {
        last = mFirstChild;
        while (last->mNextSibling) {
            last = last->mNextSibling;
        }
    }
    last->mNextSibling = tag;
    mLastChild = tag;
}

int32_t KvXMLTag::GetChildCount() const {
    int32_t count = 0;
    for (const KvXMLTag* child = mFirstChild; child; child = child->mNextSibling) {
        ++count;
    }
    return count;
}

const KvString* KvXMLTag::FindAttribute(const char* name) const {
    // Searches in the order of adding, so the earliest of two equal names wins. The result points
    // into the slot itself; do not keep it across an AddAttribute on this tag, which may move the
    // slots.
    for (const KvXMLAttribute& attribute : mAttributes) {
        if (attribute.mName.EqualsChars(name)) {
            return &attribute.mValue;
        }
    }
    return nullptr;
}

namespace {

// A hexadecimal digit's value; anything else counts as 0.
uint32_t XmlGuidDigit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint32_t>(c - '0');
    }
    // Upper case is not handled here, which is why GetGUID lowers the text before it reads any
    // digit.
    if (c >= 'a' && c <= 'f') {
        return static_cast<uint32_t>(c - 'a' + 10);
    }
    return 0;
}

uint32_t XmlGuidHex(const char* text, int first, int digits) {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        // Each digit moves the earlier ones up by four bits: "1f" gives 1, then 1 * 16 + 15 = 31.
        // Eight digits fill the 32 bits exactly.
        value = (value << 4) | XmlGuidDigit(text[first + i]);
    }
    return value;
}

} // namespace

void KvXMLTag::GetGUID(KvGUID& guid) const {
    // Set before any check, so both early returns replace whatever the caller had in it.
    guid = KvGUID();
    if (!mValue.mText.IsAllocated()) {
        KvLog("KvXMLTag: GUID value not found");
        return;
    }
    KvString lower(mValue.mText);
    lower.MakeLower();
    // 32 digits, 4 dashes and 2 braces make 38. The check also keeps the fixed offsets below
    // inside the text: the last digit read is at 25 + 2 * 5 + 1 = 36.
    if (lower.Length() != 38) {
        KvLog("KvXMLTag: GUID value of ", lower, " is not the right length");
        return;
    }
    const char* text = lower.Chars();
    guid.mData1 = XmlGuidHex(text, 1, 8);
    guid.mData2 = static_cast<uint16_t>(XmlGuidHex(text, 10, 4));
    guid.mData3 = static_cast<uint16_t>(XmlGuidHex(text, 15, 4));
    guid.mData4[0] = static_cast<uint8_t>(XmlGuidHex(text, 20, 2));
    guid.mData4[1] = static_cast<uint8_t>(XmlGuidHex(text, 22, 2));
    for (int i = 0; i < 6; ++i) {
        guid.mData4[2 + i] = static_cast<uint8_t>(XmlGuidHex(text, 25 + 2 * i, 2));
    }
}

KvMemoryPool<KvXMLTag>& GetXMLTagPool() {
    // Built on first use, so a document made during static start-up still finds its pool.
    static KvMemoryPool<KvXMLTag> pool("XMLTags", 4, 256, 1);
    return pool;
}

KvXMLTag* NewXMLTag(const char* name) {
    KvXMLTag* tag = GetXMLTagPool().Get();
    tag->Reset();
    if (name) {
        tag->mName = name;
    }
    return tag;
}

KvXMLTag* NewXMLTagText(const char* name, const KvString& text) {
    KvXMLTag* tag = NewXMLTag(name);
    // Goes through SetValue and not straight into mText, so an unallocated text becomes the empty
    // one.
    tag->SetValue(text);
    return tag;
}

KvXMLTag* NewXMLTagBool(const char* name, bool value) {
    KvXMLTag* tag = NewXMLTag(name);
    tag->mValue.mText = value ? "TRUE" : "FALSE";
    return tag;
}

KvString FormatXMLGUID(const KvGUID& guid) {
    char text[64];
    // The precisions pad with zeros, so 0x1f in the second field prints as "001f". GetGUID reads
    // digits at fixed positions and depends on these widths.
    std::snprintf(text, sizeof text, "{%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x}",
                  static_cast<unsigned>(guid.mData1), static_cast<unsigned>(guid.mData2),
                  static_cast<unsigned>(guid.mData3), guid.mData4[0], guid.mData4[1], guid.mData4[2],
                  guid.mData4[3], guid.mData4[4], guid.mData4[5], guid.mData4[6], guid.mData4[7]);
    return KvString(text);
}

KvXMLTag* NewXMLTagGUID(const char* name, const KvGUID& guid) {
    return NewXMLTagText(name, FormatXMLGUID(guid));
}

void WriteXMLEscaped(std::ostream& out, const KvString& text) {
    const char* p = text.Chars();
    if (!p) {
        return;
    }
    // Start of the characters not yet written. Plain ones are gathered and written in one go:
    // "a<b" gives "a", then the entity, then "b" after the loop.
    const char* run = p;
    for (; *p; ++p) {
        const char* entity = nullptr;
        switch (*p) {
        case '"':
            entity = "&quot;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        default:
            // Continues the loop, not just the switch, so the character stays in the pending run.
            continue;
        }
        out.write(run, p - run);
        out << entity;
        run = p + 1;
    }
    out.write(run, p - run);
}

namespace {

void WriteXMLTabs(std::ostream& out, int32_t depth) {
    for (int32_t i = 0; i < depth; ++i) {
        out.put('\t');
    }
}

} // namespace

// Ends without a line break: a parent puts one before each child and one before its own closing
// tag, and whoever writes the root adds the last. Each level of nesting is one level of recursion.
void WriteXMLTag(std::ostream& out, const KvXMLTag* tag, int32_t depth) {
    WriteXMLTabs(out, depth);
    out << '<' << tag->mName;
    for (const KvXMLAttribute& attribute : tag->mAttributes) {
        out << ' ' << attribute.mName << " = \"";
        WriteXMLEscaped(out, attribute.mValue);
        out << '"';
    }
    // Children take precedence: a tag that has any is written without its value.
    if (tag->mFirstChild) {
        out << '>';
        for (const KvXMLTag* child = tag->mFirstChild; child; child = child->mNextSibling) {
            out << '\n';
            WriteXMLTag(out, child, depth + 1);
        }
        out << '\n';
        WriteXMLTabs(out, depth);
        out << "</" << tag->mName << '>';
    } else if (tag->mValue.mText.IsEmpty()) {
        out << "/>";
    } else {
        out << '>';
        WriteXMLEscaped(out, tag->mValue.mText);
        out << "</" << tag->mName << '>';
    }
}

void FormatFloatTriple(float x, float y, float z, char* buffer, size_t size) {
    if (!buffer || size == 0) {
        return;
    }
    // 1, 2.5 and -3 give "1.00;2.50;-3.00;", 16 characters, so 17 bytes hold it with its
    // terminator.
    std::snprintf(buffer, size, "%.2f;%.2f;%.2f;", static_cast<double>(x), static_cast<double>(y),
                  static_cast<double>(z));
}

bool ParseFloatTriple(const KvString& text, float& x, float& y, float& z) {
    float* outputs[3] = {&x, &y, &z};
    x = y = z = 0.0f;
    const char* p = text.Chars();
    if (!p) {
        return false;
    }
    char part[kMaxFloatTriplePart + 1];
    size_t length = 0;
    int parts = 0;
    for (; *p && parts < 3; ++p) {
        if (*p != ';') {
            // Checked before storing, so the last place in the buffer stays free for the
            // terminator. On this return the parts converted so far keep their values in the
            // outputs.
            if (length == kMaxFloatTriplePart) {
                KvLog("ParseFloatTriple: number part longer than ", kMaxFloatTriplePart, " characters in ",
                      text);
                return false;
            }
            part[length++] = *p;
            continue;
        }
        // Only a ";" converts a part: "1;2;3" sets x and y, leaves the "3" in the buffer and ends
        // with two parts, which is a failure.
        part[length] = '\0';
        *outputs[parts++] = static_cast<float>(std::atof(part));
        length = 0;
    }
    return parts == 3;
}
