/*
 * Serves a table of servers from two vectors that the test fills, the flag book choosing between
 * them. The queries go through At, which turns an index outside the chosen list into null, except
 * for the count.
 */
#include "testsupport/net/server_list.h"

OruGameInfo& TsServerList::Add(const std::string& address, const char* name, bool book) {
    Entry& entry = Entries(book).emplace_back();
    entry.mAddress = address;
    entry.mAnswered = true;
    entry.mRecord->mGameName = KvString(name);
    // The record lives on the heap, so this reference survives later additions that move the
    // entries.
    return *entry.mRecord;
}

void TsServerList::AddSilent(const std::string& address, bool book) {
    Entries(book).emplace_back().mAddress = address;
}

int32_t TsServerList::GetEntryCount(bool book) const {
    return static_cast<int32_t>((book ? mBook : mLan).size());
}

bool TsServerList::HasAnswered(int32_t index, bool book) const {
    const Entry* entry = At(index, book);
    return entry && entry->mAnswered;
}

const KvGameInfo* TsServerList::GetGameInfo(int32_t index, bool book) const {
    const Entry* entry = At(index, book);
    // A silent entry owns a default record too, but it is withheld until the entry is marked as
    // answered.
    return entry && entry->mAnswered ? entry->mRecord.get() : nullptr;
}

bool TsServerList::GetEntryAddress(int32_t index, KvString& address, bool book) const {
    const Entry* entry = At(index, book);
    if (!entry) {
        return false;
    }
    address = KvString(entry->mAddress.c_str());
    return true;
}

const TsServerList::Entry* TsServerList::At(int32_t index, bool book) const {
    const std::vector<Entry>& list = book ? mBook : mLan;
    // With two entries, indexes 0 and 1 give an entry while -1 and 2 give null.
    return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[static_cast<size_t>(index)]
                                                                  : nullptr;
}
