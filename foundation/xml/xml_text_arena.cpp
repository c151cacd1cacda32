#include "foundation/xml/xml_text_arena.h"

#include <cstring>

#include "platform/system/memory_pages.h"

namespace {

constexpr size_t kXmlArenaMinBlock = 64 * 1024;
// In blocks larger than the smallest (only large inputs take them) of fresh memory, pages are made
// resident ahead of the texts written to them, at least this many bytes at a time and at most as many as the
// block already holds, so a parse touches little more than it uses of a block sized for its
// whole input. Small blocks fault in as they are written, which costs less than asking.
constexpr size_t kXmlArenaFirstPopulate = 16 * 1024;

} // namespace

void KvXMLTextArena::Extend(size_t n) {
    if (!mNext || static_cast<size_t>(mBlockEnd - mNext) < n) {
        AddBlock(n);
    }
    char* end = mBlockEnd;
    if (mPopulate) {
        char* populated = mNext + mLeft;
        const size_t used = static_cast<size_t>(mNext - mBlockStart);
        const size_t ahead = used > kXmlArenaFirstPopulate ? used : kXmlArenaFirstPopulate;
        if (static_cast<size_t>(mBlockEnd - mNext) - n > ahead) {
            end = mNext + n + ahead;
        }
        PlatPopulatePages(populated, static_cast<size_t>(end - populated));
    }
    mLeft = static_cast<size_t>(end - mNext);
}

void KvXMLTextArena::AddBlock(size_t n) {
    size_t size = mNextBlockSize > kXmlArenaMinBlock ? mNextBlockSize : kXmlArenaMinBlock;
    if (size < n) {
        size = n;
    }
    // Left uninitialised: pages a parse never reaches never become resident.
    mBlocks.emplace_back(new char[size]);
    mNext = mBlockStart = mBlocks.back().get();
    mBlockEnd = mNext + size;
    mLeft = 0;
    mPopulate = size > kXmlArenaMinBlock && !PlatIsFirstPageResident(mBlockStart, size);
    mNextBlockSize = 0;
}

void KvXMLTextArena::Reserve(size_t n) {
    if (!mNext || n > static_cast<size_t>(mBlockEnd - mNext)) {
        mNextBlockSize = n;
    }
}

void KvXMLTextArena::ReleaseAll() {
    mBlocks.clear();
    mNext = mBlockStart = mBlockEnd = nullptr;
    mLeft = 0;
    mPopulate = false;
    mNextBlockSize = 0;
}

namespace {

// The first `length` (at most 8) bytes at text as one little-endian word, the rest zero.
uint64_t XmlNameWord(const char* text, size_t length) {
    uint64_t word = 0;
    for (size_t i = 0; i < length; ++i) {
        word |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    }
    return word;
}

uint64_t XmlLoadWord(const char* text) {
    uint64_t word;
    std::memcpy(&word, text, 8);
    return word;
}

// A kept name. Its first eight bytes (zero-padded) sit in the slot too, so most look-ups (names of
// up to eight characters) compare one word and never reach the text.
struct KvXMLKeptName {
    const char* mText;
    uint64_t mFirstWord;
    uint32_t mLength;
    uint32_t mHash;
};

bool XmlSameName(const KvXMLKeptName& name, const char* text, size_t length, uint64_t firstWord) {
    if (name.mLength != length || name.mFirstWord != firstWord) {
        return false;
    }
    return length <= 8 || std::memcmp(name.mText + 8, text + 8, length - 8) == 0;
}

uint32_t XmlNameHash(const char* text, size_t length, uint64_t firstWord) {
    uint64_t h = (0x243F6A8885A308D3ull ^ length ^ firstWord) * 0x9E3779B97F4A7C15ull;
    for (size_t at = 8; at < length; at += 8) {
        const size_t left = length - at;
        h ^= h >> 29;
        h = (h ^ (left >= 8 ? XmlLoadWord(text + at) : XmlNameWord(text + at, left))) * 0x9E3779B97F4A7C15ull;
    }
    return static_cast<uint32_t>(h >> 32);
}

struct KvXMLNameStore {
    KvXMLTextArena mTexts;
    std::vector<KvXMLKeptName> mSlots = std::vector<KvXMLKeptName>(256, KvXMLKeptName{});
    size_t mCount = 0;
    size_t mBytes = 0;

    void Grow() {
        std::vector<KvXMLKeptName> old(mSlots.size() * 2, KvXMLKeptName{});
        old.swap(mSlots);
        const size_t mask = mSlots.size() - 1;
        for (const KvXMLKeptName& name : old) {
            if (name.mText) {
                size_t i = name.mHash & mask;
                while (mSlots[i].mText) {
                    i = (i + 1) & mask;
                }
                mSlots[i] = name;
            }
        }
    }
};

} // namespace

const char* KvXMLTextArena::KeepName(const char* text, size_t length) {
    static KvXMLNameStore store;
    const uint64_t firstWord = length >= 8 ? XmlLoadWord(text) : XmlNameWord(text, length);
    const uint32_t hash = XmlNameHash(text, length, firstWord);
    size_t mask = store.mSlots.size() - 1;
    size_t i = hash & mask;
    for (; store.mSlots[i].mText; i = (i + 1) & mask) {
        const KvXMLKeptName& name = store.mSlots[i];
        if (name.mHash == hash && XmlSameName(name, text, length, firstWord)) {
            return name.mText;
        }
    }
    if (store.mBytes + length + 1 > kMaxNameBytes) {
        return nullptr;
    }
    if ((store.mCount + 1) * 2 > store.mSlots.size()) {
        store.Grow();
        mask = store.mSlots.size() - 1;
        i = hash & mask;
        while (store.mSlots[i].mText) {
            i = (i + 1) & mask;
        }
    }
    // Readable for eight bytes past the name, so the parser compares kept names a word at a time.
    char* kept = store.mTexts.AllocatePadded(length + 1, length + 8);
    std::memcpy(kept, text, length);
    kept[length] = '\0';
    store.mSlots[i] = KvXMLKeptName{kept, firstWord, static_cast<uint32_t>(length), hash};
    ++store.mCount;
    store.mBytes += length + 1;
    return kept;
}

KvXMLTextArena& GetXMLTextArena() {
    static KvXMLTextArena arena;
    return arena;
}
