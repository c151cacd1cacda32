#pragma once

#include <cstdint>

#include "foundation/strings/wide_string.h"

// Splits a 16-bit text in memory at delimiter units; a token that starts with a double quote runs
// to the closing quote and may hold delimiters, with '\' escaping the unit after it.
class KvWStringTokenizer {
public:
    // Number sign, blank, tab, line feed, carriage return.
    static const char16_t kDefaultDelimiters[];

    KvWStringTokenizer(const KvWString& text, const KvWString& delimiters);
    static KvWStringTokenizer KvWStringTokenizerDefault(const KvWString& text);
    ~KvWStringTokenizer() = default;

    // Moves over delimiters; returns the new position.
    int32_t SkipDelimiters();
    bool HasMoreTokens();
    // The next token; an empty string when none is left.
    KvWString& NextToken(KvWString& out);
    // Tokens from the position on, by the same rules, without moving the position.
    int32_t CountTokens() const;

    int32_t GetPosition() const { return mPosition; }

private:
    bool IsDelimiter(char16_t unit) const;
    int32_t SkipFrom(int32_t at) const;
    // Moves `at` over one token starting there; sets `escaped` when a quoted token holds '\'.
    // Gives the token's bounds.
    void ScanToken(int32_t& at, int32_t& start, int32_t& end, bool& quoted, bool& escaped) const;
    char16_t UnitAt(int32_t i) const { return mText.Units()[i]; }

    int32_t mPosition = 0;
    int32_t mLength = 0;
    KvWString mText;
    KvWString mDelimiters;
    [[maybe_unused]] uint8_t mReturnDelimiters = 0;
    uint8_t mQuotes = 1;
};
