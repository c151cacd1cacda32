#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

// Splits hand-edited 8-bit text files into words, line by line: blanks and tabs separate words,
// "//" comments to the end of the line, "/*" to "*/" comments span lines, and a word in double
// quotes may hold blanks. A word never spans lines.
class KvStreamTokenizer {
public:
    static constexpr size_t kLineBytes = 1024;

    KvStreamTokenizer();
    explicit KvStreamTokenizer(std::istream* stream);
    static KvStreamTokenizer KvStreamTokenizerOnStream(std::istream* stream) {
        return KvStreamTokenizer(stream);
    }

    // (Re)binds to a stream; the first NextToken reads its first line.
    void Attach(std::istream* stream);
    // The next word into Token(); false (and an empty token) once the stream is exhausted.
    bool NextToken();

    const char* Token() const { return mToken; }
    bool AtEnd() const { return mAtEnd != 0; }

private:
    // Reads the next line; false (line unchanged) when the stream has nothing left.
    bool ReadLine();
    // At a line end inside a word: the next line is read at once, the word ends either way.
    void EndLineInToken();

    std::istream* mStream = nullptr;
    uint8_t mAtEnd = 0;
    char mLine[kLineBytes];
    size_t mCursor = 0;
    char mToken[kLineBytes];
};
