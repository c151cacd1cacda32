#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "foundation/strings/string.h"

class KvXMLAttributeStore;
class KvXMLTag;
class KvXMLTagStore;
class KvXMLTextArena;
template <typename T> class KvMemoryPool;

// Reads the XML the game writes into a tree of pooled tags: elements with attributes, text
// content, empty elements and comments inside elements, and the entities &amp; &lt; &gt; &quot;.
// It can stop at the first element of a given name, so a loader can read the head of a large
// file without parsing the rest. One parser parses one stream once.
//
// A memory stream (KvViewInputStream, as the file registry hands out for mapped files) is
// scanned in place; any other stream is read whole first. Each text a tag keeps is copied once,
// into the document's text store.
class KvXMLParser {
public:
    // Token kinds. The numbers are the parser's own and appear in no file.
    enum : int32_t {
        kTokenStartTag = 2,    // "<" not followed by "/" or "!"
        kTokenEndTag = 3,      // "</"
        kTokenText = 4,        // a text run
        kTokenClose = 5,       // ">"
        kTokenDeclaration = 7, // "<!" not followed by "-"
        kTokenComment = 8,     // "<!-- ... -->"
        kTokenEquals = 9,      // "="
        kTokenName = 12,
        kTokenQuoted = 13,     // the text between the quotes, entities decoded
        kTokenNone = 14,       // a character that starts no token (nothing is taken)
        kTokenEnd = 15,        // end of the input
        kTokenError = 16,      // a "/" without ">", a malformed comment, an overlong or unclosed token
        kTokenEmptyClose = 17, // "/>"
    };

    // Longest name or quoted string the parser takes.
    static constexpr size_t kMaxTokenLength = 65535;
    // Longest text run: element text carries whole documents (a compiled mission script is
    // two letters per byte), so it may be far longer than a token.
    static constexpr size_t kMaxTextLength = size_t{1} << 22;
    // Deepest element nesting the parser takes; deeper input is refused, not recursed into.
    static constexpr int32_t kMaxDepth = 256;
    // Most attributes one element may have.
    static constexpr int32_t kMaxAttributes = 1024;
    // Most elements one parse builds by default, so a hostile file cannot take all memory.
    static constexpr int32_t kDefaultMaxTags = 1 << 20;
    // Sets the element limit of later parses; returns the previous one.
    static int32_t SetMaxTags(int32_t maxTags);

    KvXMLParser();
    ~KvXMLParser();
    KvXMLParser(const KvXMLParser&) = delete;
    KvXMLParser& operator=(const KvXMLParser&) = delete;

    // Parses one root element from the stream, stopping without an error at the first start tag
    // named stopTag (null: none). True when no error was raised.
    bool Parse(std::istream& in, const char* stopTag);

    KvXMLTag* GetRoot() const { return mRoot; }
    // "XML Parse Error - syntax error", "XML Parse Error - unexpected end of file" or empty.
    const char* GetErrorText() const { return mErrorText.Chars(); }

private:
    // A token's text: a view into the input (or a fixed text), not terminated.
    struct Token {
        const char* mText = "";
        size_t mLength = 0;
        bool mEntities = false; // a quoted string or text run holding "&", decoded when kept
    };
    // Padded to a power of two, so the count of pending ones is a shift, not a division.
    struct alignas(32) PendingAttribute {
        Token mName;
        Token mValue;
        bool mHasValue = false;
    };

    // A tag name kept in the store of names, as the table of recent names remembers it.
    struct NameSlot {
        uint64_t mWord = 0; // the first eight bytes, zero-padded
        const char* mKept = nullptr;
        size_t mLength = 0;
    };
    static constexpr int kNameSlotBits = 5;

    int Get();
    // In element content (`content`), anything but "<" starts a text run.
    void NextToken(bool content = false);
    // The tokens NextToken does not test itself: quoted texts, "=", "/>" and the rest.
    void NextRareToken(int c);
    void SetToken(int32_t kind, const char* text, size_t length);
    void TokenTooLong();
    void ReadName();
    void ReadMarkup();
    void ReadQuoted(int quote);
    void ReadComment();
    void ReadText();
    bool Expect(int32_t kind, bool contentNext = false);
    bool ReadAttributeValue(Token& value);
    bool ReadEndTag(const KvString& startName);
    const char* ReadAttributes();
    void ParseElement(KvXMLTag* tag, int32_t depth);
    bool ParseAttributes(KvXMLTag* tag);
    void CommitAttributes(KvXMLTag* tag, size_t count);
    void GrowPending();
    // Copies the token into the text store (entities decoded) and lends it to s; `borrower`: s
    // owns no buffer.
    void Keep(const Token& token, KvString& s, bool borrower);
    // KvXMLTextArena::KeepName through the table of recent names.
    const char* KeepTagName(const char* text, size_t length);
    KvXMLTag* NewTag();
    void RaiseSyntaxError();
    void RaiseEndOfFileError();

    uint8_t mError = 0;
    uint8_t mStop = 0;
    uint8_t mDiscard = 0;
    KvString mErrorText{""};
    int32_t mTokenKind = kTokenNone;
    Token mToken;
    KvXMLTag* mRoot = nullptr;
    const char* mBegin = nullptr;
    const char* mPos = nullptr;
    const char* mEnd = nullptr;
    // The bytes of a stream that is not a memory stream.
    std::unique_ptr<char[]> mCopy;
    // The attributes of the start tag being read; grown by doubling, up to kMaxAttributes.
    std::unique_ptr<PendingAttribute[]> mPending;
    size_t mPendingCount = 0;
    size_t mPendingCapacity = 0;
    const char* mStopTag = nullptr;
    size_t mStopTagLength = 0;
    int32_t mTagCount = 0;
    KvMemoryPool<KvXMLTag>* mPool = nullptr;
    KvXMLTextArena* mTexts = nullptr;
    KvXMLAttributeStore* mAttributeStore = nullptr;
    KvXMLTagStore* mTagStore = nullptr;
    NameSlot mNames[1 << kNameSlotBits];
};

// Replaces &amp; &lt; &gt; &quot; in the first `length` bytes of text by their characters, in
// place; other ampersands stay. Returns the new length and terminates the text there.
size_t DecodeXMLEntities(char* text, size_t length);
