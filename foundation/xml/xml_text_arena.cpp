#include "foundation/xml/xml_text_arena.h"

#include <cstring>

namespace {

constexpr size_t kXmlArenaMinBlock = 64 * 1024;
const char kXmlArenaEmptyText[1] = {'\0'};

} // namespace

char* KvXMLTextArena::Allocate(size_t n) {
    if (n > mLeft) {
        size_t size = mNextBlockSize > kXmlArenaMinBlock ? mNextBlockSize : kXmlArenaMinBlock;
        if (size < n) {
            size = n;
        }
        // Left uninitialised: pages a parse never reaches never become resident.
        mBlocks.emplace_back(new char[size]);
        mNext = mBlocks.back().get();
        mLeft = size;
        mNextBlockSize = 0;
    }
    char* text = mNext;
    mNext += n;
    mLeft -= n;
    return text;
}

void KvXMLTextArena::Reserve(size_t n) {
    if (n > mLeft) {
        mNextBlockSize = n;
    }
}

void KvXMLTextArena::ReleaseAll() {
    mBlocks.clear();
    mNext = nullptr;
    mLeft = 0;
    mNextBlockSize = 0;
}

void KvXMLTextArena::Lend(KvString& s, const char* text, uint32_t length) {
    if (s.mData && !s.IsBorrowed()) {
        s.Free();
    }
    // Never written through: every change of a borrowed text first copies it.
    s.mData = const_cast<char*>(text);
    s.mCapacity = length + 1;
    s.mLengthBits = length | KvString::kBorrowedBit;
}

void KvXMLTextArena::LendEmpty(KvString& s) {
    Lend(s, kXmlArenaEmptyText, 0);
}

namespace {

struct KvXMLKeptName {
    const char* mText;
    uint32_t mLength;
    uint32_t mHash;
};

uint32_t XmlNameHash(const char* text, size_t length) {
    uint64_t h = 0x243F6A8885A308D3ull ^ length;
    while (length >= 8) {
        uint64_t word;
        std::memcpy(&word, text, 8);
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
        text += 8;
        length -= 8;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, text, length);
    h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> 32);
}

struct KvXMLNameStore {
    KvXMLTextArena mTexts;
    std::vector<KvXMLKeptName> mSlots = std::vector<KvXMLKeptName>(256, KvXMLKeptName{nullptr, 0, 0});
    size_t mCount = 0;
    size_t mBytes = 0;

    void Grow() {
        std::vector<KvXMLKeptName> old(mSlots.size() * 2, KvXMLKeptName{nullptr, 0, 0});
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
    const uint32_t hash = XmlNameHash(text, length);
    size_t mask = store.mSlots.size() - 1;
    size_t i = hash & mask;
    for (; store.mSlots[i].mText; i = (i + 1) & mask) {
        const KvXMLKeptName& name = store.mSlots[i];
        if (name.mHash == hash && name.mLength == length && std::memcmp(name.mText, text, length) == 0) {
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
    char* kept = store.mTexts.Allocate(length + 1);
    std::memcpy(kept, text, length);
    kept[length] = '\0';
    store.mSlots[i] = KvXMLKeptName{kept, static_cast<uint32_t>(length), hash};
    ++store.mCount;
    store.mBytes += length + 1;
    return kept;
}

KvXMLTextArena& GetXMLTextArena() {
    static KvXMLTextArena arena;
    return arena;
}
