#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/strings/string.h"

// The texts of parsed tags (attributes, values) live here in a few large blocks, so a parse
// allocates per document instead of per text. The tags only borrow them: the store is emptied
// when the document goes or the next one is built, exactly when the tag pool is reclaimed, and a
// tag text that is changed first moves to a buffer of its own.
class KvXMLTextArena {
public:
    KvXMLTextArena() = default;
    KvXMLTextArena(const KvXMLTextArena&) = delete;
    KvXMLTextArena& operator=(const KvXMLTextArena&) = delete;

    // n bytes that stay valid until ReleaseAll.
    char* Allocate(size_t n) {
        if (n > mLeft) {
            Extend(n);
        }
        char* text = mNext;
        mNext += n;
        mLeft -= n;
        return text;
    }
    // As Allocate, but the block has room for `padded` bytes from the result on, so a caller may
    // write that many; the bytes past n are taken by the next allocation.
    [[gnu::always_inline]] char* AllocatePadded(size_t n, size_t padded) {
        const size_t room = padded > n ? padded : n;
        if (room > mLeft) {
            Extend(room);
        }
        char* text = mNext;
        mNext += n;
        mLeft -= n;
        return text;
    }
    // The next block, when one is needed, holds at least n bytes: a parse asks for its input's
    // size, so one block usually serves the whole document.
    void Reserve(size_t n);
    void ReleaseAll();
    size_t GetBlockCount() const { return mBlocks.size(); }

    // A lasting copy of a tag name: names are few and a reused tag keeps its last name, so they
    // live for the whole run instead of with one document. Null (nothing kept) once the names
    // kept reach kMaxNameBytes, so hostile files cannot grow the store without end. Eight bytes
    // past the name may be read (their values are undefined).
    static const char* KeepName(const char* text, size_t length);
    static constexpr size_t kMaxNameBytes = 1u << 20;

    // Makes s read the `length` bytes at text, which end with a zero and outlive s's use.
    static void Lend(KvString& s, const char* text, uint32_t length) {
        if (s.mData && !s.IsBorrowed()) {
            s.Free();
        }
        // Never written through: every change of a borrowed text first copies it.
        s.mData = const_cast<char*>(text);
        s.mCapacity = length + 1;
        s.mLengthBits = length | KvString::kBorrowedBit;
    }
    // As Lend, for a string that owns no buffer (lent already, or unallocated).
    static void LendToBorrower(KvString& s, const char* text, uint32_t length) {
        s.mData = const_cast<char*>(text);
        s.mCapacity = length + 1;
        s.mLengthBits = length | KvString::kBorrowedBit;
    }
    // True while s reads a lent text: dropping it then frees nothing.
    static bool IsLent(const KvString& s) { return s.IsBorrowed(); }
    // The allocated empty text, without a buffer of its own.
    static void LendEmpty(KvString& s) { Lend(s, "", 0); }

private:
    // Makes n bytes from mNext on usable: pages further into the block, or a new block.
    void Extend(size_t n);
    void AddBlock(size_t n);

    std::vector<std::unique_ptr<char[]>> mBlocks;
    char* mNext = nullptr;
    // Bytes from mNext to the end of the pages made resident; the block goes on to mBlockEnd.
    size_t mLeft = 0;
    char* mBlockEnd = nullptr;
    char* mBlockStart = nullptr;
    // Whether the block's pages are asked for ahead: only large blocks of fresh memory.
    bool mPopulate = false;
    size_t mNextBlockSize = 0;
};

KvXMLTextArena& GetXMLTextArena();
