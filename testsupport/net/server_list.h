#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/game/server_list.h"
#include "state/records/game_records.h"

// The two lists a table of servers shows, held as the test builds them: entries with their
// address and, once they answered, their game record. The LAN list holds as many as the test
// gives it.
class TsServerList final : public IKvServerList {
public:
    struct Entry {
        std::string mAddress;
        bool mAnswered = false;
        std::unique_ptr<OruGameInfo> mRecord = std::make_unique<OruGameInfo>();
    };

    // A LAN server (or an address of the book) that answered with a game of that name; the
    // record is the caller's to fill further.
    OruGameInfo& Add(const std::string& address, const char* name, bool book = false);
    // An entry that has not answered.
    void AddSilent(const std::string& address, bool book = false);
    std::vector<Entry>& Entries(bool book) { return book ? mBook : mLan; }

    int32_t GetEntryCount(bool book) const override;
    bool HasAnswered(int32_t index, bool book) const override;
    const KvGameInfo* GetGameInfo(int32_t index, bool book) const override;
    bool GetEntryAddress(int32_t index, KvString& address, bool book) const override;

private:
    const Entry* At(int32_t index, bool book) const;

    std::vector<Entry> mLan;
    std::vector<Entry> mBook;
};
