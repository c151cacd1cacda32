/*
 * Walks a text by index and returns the pieces between delimiters, with quoting and escapes.
 * SkipFrom and ScanToken hold the splitting rules and change no member themselves; NextToken lets
 * them advance mPosition, while CountTokens runs them on a local index, so both agree on where
 * tokens lie. Escapes are only noted during the scan and resolved afterwards in NextToken.
 */
#include "foundation/text/wide_string_tokenizer.h"

const char16_t KvWStringTokenizer::kDefaultDelimiters[] = u"# \t\n\r";

// mLength is declared before mText and so is set first; it must come from the argument, as mText
// is not yet built.
KvWStringTokenizer::KvWStringTokenizer(const KvWString& text, const KvWString& delimiters)
    : mLength(text.Length()), mText(text), mDelimiters(delimiters) {}

KvWStringTokenizer KvWStringTokenizer::KvWStringTokenizerDefault(const KvWString& text) {
    return KvWStringTokenizer(text, KvWString::KvWStringUnits(kDefaultDelimiters));
}

// The list ends at its zero unit. Without a list nothing is a delimiter, and an unquoted text is a
// single token.
bool KvWStringTokenizer::IsDelimiter(char16_t unit) const {
    const char16_t* d = mDelimiters.Units();
    if (!d) {
        return false;
    }
    for (; *d; ++d) {
        if (*d == unit) {
            return true;
        }
    }
    return false;
}

int32_t KvWStringTokenizer::SkipFrom(int32_t at) const {
    while (at < mLength && IsDelimiter(UnitAt(at))) {
        ++at;
    }
    return at;
}

int32_t KvWStringTokenizer::SkipDelimiters() {
    mPosition = SkipFrom(mPosition);
    return mPosition;
}

bool KvWStringTokenizer::HasMoreTokens() {
    return SkipDelimiters() < mLength;
}

// Callers skip delimiters first and check that text is left. Each scan then moves `at` by at least
// one unit, which is what ends the loop in CountTokens.
void KvWStringTokenizer::ScanToken(int32_t& at, int32_t& start, int32_t& end, bool& quoted,
                                   bool& escaped) const {
    escaped = false;
    quoted = mQuotes && at < mLength && UnitAt(at) == u'"';
    if (quoted) {
        start = ++at;
        // This stands if no closing quote is found, so an open token takes all the remaining text.
        end = mLength;
        while (at < mLength) {
            const char16_t u = UnitAt(at++);
            if (u == u'\\') {
                escaped = true;
                // An escaped quote belongs to the token.
                if (at < mLength && UnitAt(at) == u'"') {
                    ++at;
                }
            } else if (u == u'"') {
                end = at - 1;
                break;
            }
        }
        return;
    }
    start = at;
    while (at < mLength && !IsDelimiter(UnitAt(at))) {
        ++at;
    }
    end = at;
}

KvWString& KvWStringTokenizer::NextToken(KvWString& out) {
    SkipDelimiters();
    if (mPosition >= mLength) {
        out.Clear();
        return out;
    }
    int32_t start = 0, end = 0;
    bool quoted = false, escaped = false;
    ScanToken(mPosition, start, end, quoted, escaped);
    // Without a backslash the token is a plain slice of the text and needs no unit-by-unit copy.
    if (!escaped) {
        return mText.Substring(start, end, out);
    }
    KvWString result = KvWString::KvWStringSized(end - start);
    for (int32_t i = start; i < end; ++i) {
        const char16_t u = UnitAt(i);
        if (u != u'\\') {
            result.AppendUnitInPlace(u);
            continue;
        }
        // After a double-byte unit a '\' may be its trail byte: leave the rest as it is.
        if (i > start && (UnitAt(i - 1) & 0xFF) > 0x80) {
            // For 0x82A0 the low byte is 0xA0, above 0x80, so a '\' right after it stays, and so
            // do all later ones in this token.
            for (; i < end; ++i) {
                result.AppendUnitInPlace(UnitAt(i));
            }
            break;
        }
        // A '\' that is the token's last unit has nothing to escape and is dropped.
        if (i + 1 < end) {
            result.AppendUnitInPlace(UnitAt(++i));
        }
    }
    out = result;
    return out;
}

int32_t KvWStringTokenizer::CountTokens() const {
    int32_t at = mPosition;
    int32_t count = 0;
    for (;;) {
        at = SkipFrom(at);
        if (at >= mLength) {
            return count;
        }
        int32_t start = 0, end = 0;
        bool quoted = false, escaped = false;
        ScanToken(at, start, end, quoted, escaped);
        ++count;
    }
}
