/*
 * Cuts one word per call out of a stream that is read line by line into a fixed buffer. NextToken
 * first skips blanks, comments and line ends, calling ReadLine whenever a line is used up, then
 * copies the word into its own buffer. A word that ends with its line fetches the next line at
 * once, so the stream can be a line ahead of the word returned.
 */
#include "foundation/text/stream_tokenizer.h"

#include <istream>

KvStreamTokenizer::KvStreamTokenizer() {
    mLine[0] = '\0';
    mToken[0] = '\0';
}

KvStreamTokenizer::KvStreamTokenizer(std::istream* stream) : KvStreamTokenizer() {
    Attach(stream);
}

// Emptying the line drops unread words of the former stream and makes the next NextToken start
// with ReadLine. Only the pointer is kept, so the stream must outlive the calls that read it.
void KvStreamTokenizer::Attach(std::istream* stream) {
    mStream = stream;
    mAtEnd = 0;
    mLine[0] = '\0';
    mCursor = 0;
}

bool KvStreamTokenizer::ReadLine() {
    if (!mStream || mStream->peek() == std::char_traits<char>::eof()) {
        return false;
    }
    // A line too long for the buffer fails the stream after its first 1,023 bytes; the peek
    // above then ends the input.
    mStream->getline(mLine, kLineBytes);
    mCursor = 0;
    return true;
}

void KvStreamTokenizer::EndLineInToken() {
    if (!ReadLine()) {
        // Leave the cursor on the line's end so the next call finds the input exhausted.
        while (mLine[mCursor] != '\0') {
            ++mCursor;
        }
    }
}

bool KvStreamTokenizer::NextToken() {
    mToken[0] = '\0';
    if (mAtEnd) {
        return false;
    }
    for (;;) {
        const char c = mLine[mCursor];
        if (c == '\0' || c == '\r' || (c == '/' && mLine[mCursor + 1] == '/')) {
            if (!ReadLine()) {
                mAtEnd = 1;
                return false;
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            ++mCursor;
            continue;
        }
        if (c == '/' && mLine[mCursor + 1] == '*') {
            mCursor += 2;
            for (;;) {
                const char d = mLine[mCursor];
                if (d == '\0') {
                    if (!ReadLine()) {
                        mAtEnd = 1;
                        return false;
                    }
                    continue;
                }
                if (d == '*' && mLine[mCursor + 1] == '/') {
                    mCursor += 2;
                    break;
                }
                ++mCursor;
            }
            continue;
        }
        break;
    }

    size_t n = 0;
    if (mLine[mCursor] == '"') {
        ++mCursor;
        for (;;) {
            const char c = mLine[mCursor];
            if (c == '"') {
                ++mCursor;
                break;
            }
            if (c == '\0' || c == '\r') {
                EndLineInToken();
                break;
            }
            mToken[n++] = c;
            ++mCursor;
        }
    } else {
        // The loop above has ruled out blanks, line ends and comment starts, so this byte needs no
        // test; a lone "/" becomes a word.
        mToken[n++] = mLine[mCursor++];
        for (;;) {
            const char c = mLine[mCursor];
            if (c == ' ' || c == '\t') {
                ++mCursor;
                break;
            }
            // With "a\rb\nc" the word "a" stops at the CR and the line "c" replaces the buffer, so
            // "b" is never seen.
            if (c == '\0' || c == '\r') {
                EndLineInToken();
                break;
            }
            mToken[n++] = c;
            ++mCursor;
        }
    }
    // One line gives at most 1,023 bytes and mToken is as large as mLine, so the terminator has
    // room.
    mToken[n] = '\0';
    return true;
}
