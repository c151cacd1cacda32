#include "foundation/xml/xml_parser.h"

#include <cstring>
#include <istream>
#include <streambuf>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/xml/xml_tag.h"

namespace {

constexpr int kXmlEof = std::char_traits<char>::eof();

int32_t gXmlMaxTags = KvXMLParser::kDefaultMaxTags;

bool IsXmlAlnum(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsXmlNameStart(int c) {
    return IsXmlAlnum(c) || c == '_' || c == ':';
}

bool IsXmlNamePart(int c) {
    return IsXmlAlnum(c) || c == '.' || c == '-' || c == '_' || c == ':';
}

bool IsXmlBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

size_t DecodeXMLEntities(char* text, size_t length) {
    struct Entity {
        const char* text;
        size_t length;
        char value;
    };
    static const Entity kEntities[] = {
        {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}};
    const char* first = static_cast<const char*>(std::memchr(text, '&', length));
    if (!first) {
        return length;
    }
    size_t in = static_cast<size_t>(first - text);
    size_t out = in;
    while (in < length) {
        const char c = text[in];
        if (c == '&') {
            const Entity* match = nullptr;
            for (const Entity& entity : kEntities) {
                if (length - in >= entity.length && std::memcmp(text + in, entity.text, entity.length) == 0) {
                    match = &entity;
                    break;
                }
            }
            if (match) {
                text[out++] = match->value;
                in += match->length;
                continue;
            }
        }
        text[out++] = c;
        ++in;
    }
    text[out] = '\0';
    return out;
}

int32_t KvXMLParser::SetMaxTags(int32_t maxTags) {
    const int32_t previous = gXmlMaxTags;
    gXmlMaxTags = maxTags < 1 ? 1 : maxTags;
    return previous;
}

KvXMLParser::KvXMLParser() : mToken(kMaxTokenLength + 1) {
    mToken[0] = '\0';
}

KvXMLParser::~KvXMLParser() = default;

int KvXMLParser::Peek() {
    return mInput->sgetc();
}

int KvXMLParser::Get() {
    return mInput->sbumpc();
}

void KvXMLParser::RaiseSyntaxError() {
    if (!mError) {
        mError = 1;
        mErrorText = "XML Parse Error - syntax error";
    }
}

void KvXMLParser::RaiseEndOfFileError() {
    if (!mError) {
        mError = 1;
        mErrorText = "XML Parse Error - unexpected end of file";
    }
}

bool KvXMLParser::AppendChar(int c) {
    if (mTokenLength == mTokenLimit) {
        if (mTokenLimit == kMaxTextLength) {
            KvLog("KvXMLParser: text longer than ", kMaxTextLength, " characters");
        } else {
            KvLog("KvXMLParser: token longer than ", kMaxTokenLength, " characters");
        }
        mTokenKind = kTokenError;
        mTokenLength = 0;
        mToken[0] = '\0';
        return false;
    }
    if (mTokenLength + 1 >= mToken.size()) {
        // Grows with what the input has delivered, never ahead of it.
        const size_t wanted = mToken.size() * 2;
        mToken.resize(wanted < mTokenLimit + 1 ? wanted : mTokenLimit + 1);
    }
    mToken[mTokenLength++] = static_cast<char>(c);
    return true;
}

namespace {

void SetXmlTokenText(char* token, size_t& length, const char* text) {
    length = std::strlen(text);
    std::memcpy(token, text, length + 1);
}

} // namespace

void KvXMLParser::NextToken(bool content) {
    mTokenLimit = kMaxTokenLength;
    mTokenKind = kTokenNone;
    mTokenLength = 0;
    mToken[0] = '\0';
    int c = Peek();
    while (IsXmlBlank(c)) {
        Get();
        c = Peek();
    }
    if (content && c != '<' && c != kXmlEof) {
        // Text is taken as it stands: read as tokens, a leading quote or apostrophe would be
        // dropped or run on to the next one in the file, and a leading "/" would be an error,
        // so values the writer wrote could not be read back.
        ReadText();
        return;
    }
    if (c == kXmlEof) {
        Get();
        mTokenKind = kTokenEnd;
        return;
    }
    if (c == '"' || c == '\'') {
        Get();
        ReadQuoted(c);
        return;
    }
    if (c == '<') {
        Get();
        c = Peek();
        if (c == '/') {
            Get();
            mTokenKind = kTokenEndTag;
            SetXmlTokenText(mToken.data(), mTokenLength, "</");
        } else if (c == '!') {
            Get();
            if (Get() != '-') {
                mTokenKind = kTokenDeclaration;
            } else if (Get() == '-') {
                ReadComment();
            }
        } else {
            mTokenKind = kTokenStartTag;
            SetXmlTokenText(mToken.data(), mTokenLength, "<");
        }
        return;
    }
    if (c == '>') {
        Get();
        mTokenKind = kTokenClose;
        SetXmlTokenText(mToken.data(), mTokenLength, ">");
        return;
    }
    if (c == '=') {
        Get();
        mTokenKind = kTokenEquals;
        SetXmlTokenText(mToken.data(), mTokenLength, "=");
        return;
    }
    if (IsXmlNameStart(c)) {
        do {
            if (!AppendChar(Get())) {
                return;
            }
        } while (IsXmlNamePart(Peek()));
        mToken[mTokenLength] = '\0';
        mTokenKind = kTokenName;
        return;
    }
    if (c == '/') {
        Get();
        if (Peek() == '>') {
            Get();
            mTokenKind = kTokenEmptyClose;
            SetXmlTokenText(mToken.data(), mTokenLength, "/>");
        } else {
            mTokenKind = kTokenError;
        }
    }
}

void KvXMLParser::ReadQuoted(int quote) {
    for (;;) {
        const int c = Get();
        if (c == kXmlEof) {
            // Without this the search for the closing quote would run past the end forever.
            KvLog("KvXMLParser: quoted text not closed before the end of the input");
            mTokenKind = kTokenError;
            mTokenLength = 0;
            mToken[0] = '\0';
            return;
        }
        if (c == quote) {
            break;
        }
        if (!AppendChar(c)) {
            return;
        }
    }
    mTokenLength = DecodeXMLEntities(mToken.data(), mTokenLength);
    mToken[mTokenLength] = '\0';
    mTokenKind = kTokenQuoted;
}

void KvXMLParser::ReadComment() {
    // Nobody reads a comment's text, so it is not kept and a comment has no length limit.
    for (;;) {
        int c = Get();
        if (c == kXmlEof || c == '<') {
            mTokenKind = kTokenError;
            return;
        }
        if (c != '-') {
            continue;
        }
        c = Get();
        if (c == '-') {
            mTokenKind = Get() == '>' ? kTokenComment : kTokenError;
            return;
        }
        if (c == kXmlEof) {
            mTokenKind = kTokenError;
            return;
        }
    }
}

void KvXMLParser::ReadText() {
    mTokenLimit = kMaxTextLength;
    for (;;) {
        const int c = Peek();
        if (c == '<') {
            break;
        }
        if (c == kXmlEof) {
            Get();
            mTokenKind = kTokenEnd;
            mTokenLength = 0;
            mToken[0] = '\0';
            return;
        }
        Get();
        if (!AppendChar(c)) {
            return;
        }
    }
    mToken[mTokenLength] = '\0';
    mTokenKind = kTokenText;
}

bool KvXMLParser::Expect(int32_t kind, bool contentNext) {
    if (mTokenKind != kind) {
        RaiseSyntaxError();
        return false;
    }
    NextToken(contentNext);
    if (mTokenKind == kTokenError) {
        RaiseSyntaxError();
        return false;
    }
    return true;
}

void KvXMLParser::ParseElement(KvXMLTag* tag, int32_t depth) {
    if (depth > kMaxDepth) {
        KvLog("KvXMLParser: elements nested deeper than ", kMaxDepth, " levels");
        RaiseSyntaxError();
        return;
    }
    if (!Expect(kTokenStartTag)) {
        return;
    }
    if (mTokenKind != kTokenName) {
        RaiseSyntaxError();
        return;
    }
    if (mStopTag && std::strcmp(mToken.data(), mStopTag) == 0) {
        mStop = 1;
        mDiscard = 1;
        return;
    }
    tag->mName = mToken.data();
    if (!Expect(kTokenName)) {
        return;
    }

    while (!mError && mTokenKind != kTokenClose && mTokenKind != kTokenEmptyClose) {
        // The slot is filled in place: the name must be kept before the next token overwrites it.
        const int32_t index = tag->mAttributes.GetCount();
        if (index == kMaxAttributes) {
            KvLog("KvXMLParser: more than ", kMaxAttributes, " attributes in one element");
            RaiseSyntaxError();
            return;
        }
        if (!tag->mAttributes.SetSize(index + 1)) {
            RaiseSyntaxError();
            return;
        }
        KvXMLAttribute& attribute = tag->mAttributes[index];
        attribute.mName = mToken.data();
        NextToken();
        if (!Expect(kTokenEquals)) {
            attribute.mValue = "";
            return;
        }
        attribute.mValue = mToken.data();
        NextToken();
    }
    if (mError) {
        return;
    }
    if (mTokenKind == kTokenEmptyClose) {
        Expect(kTokenEmptyClose, true);
        return;
    }
    if (!Expect(kTokenClose, true)) {
        return;
    }

    while (mTokenKind != kTokenEndTag) {
        if (mError) {
            return;
        }
        if (mTokenKind == kTokenEnd) {
            RaiseEndOfFileError();
            return;
        }
        if (mTokenKind == kTokenError) {
            RaiseSyntaxError();
            return;
        }
        if (mTokenKind == kTokenStartTag) {
            if (++mTagCount > gXmlMaxTags) {
                KvLog("KvXMLParser: more than ", gXmlMaxTags, " elements");
                RaiseSyntaxError();
                return;
            }
            KvXMLTag* child = NewXMLTag(nullptr);
            ParseElement(child, depth + 1);
            if (mDiscard) {
                mDiscard = 0;
                break;
            }
            tag->AddChild(child);
            if (mStop) {
                break;
            }
            continue;
        }
        if (mTokenKind == kTokenComment) {
            NextToken(true);
            continue;
        }
        if (mTokenKind != kTokenText) {
            ReadText();
        }
        if (mTokenKind == kTokenText) {
            mTokenLength = DecodeXMLEntities(mToken.data(), mTokenLength);
            if (mTokenLength > 0) {
                tag->mValue.mText = mToken.data();
            }
            NextToken();
        }
    }
    if (mError || mStop) {
        return;
    }
    if (Expect(kTokenEndTag) && Expect(kTokenName)) {
        Expect(kTokenClose, true);
    }
}

bool KvXMLParser::Parse(std::istream& in, const char* stopTag) {
    mError = 0;
    mStop = 0;
    mDiscard = 0;
    mErrorText = "";
    mRoot = nullptr;
    mStopTag = stopTag;
    mInput = in.rdbuf();
    if (!mInput) {
        RaiseSyntaxError();
        return false;
    }
    NextToken();
    mTagCount = 1;
    mRoot = NewXMLTag(nullptr);
    ParseElement(mRoot, 1);
    if (mDiscard) {
        mRoot = nullptr;
    }
    return !mError;
}
