/*
 * Ties a player slot to a counted player record: SetPlayer takes a reference, Clear and the
 * destructor give it back, and GetUserName answers a placeholder while there is no name to show.
 */
#include "foundation/diagnostics/log_stream.h"
#include "state/records/game_records.h"

namespace {
const KvString kPlayerSlotEmptyName("<ERROR>");
const KvString kPlayerSlotNoRecordName(" ??? ");
} // namespace

KvPlayerSlot::~KvPlayerSlot() {
    if (mPlayer) {
        mPlayer->RemoveRef();
    }
}

void KvPlayerSlot::Clear() {
    if (mPlayer) {
        // The member is cleared before the release, so nothing run by the release finds the old
        // pointer here.
        KvPlayerInfo* player = mPlayer;
        mPlayer = nullptr;
        player->RemoveRef();
    }
    mSlot = kEmpty;
    mValue = -1;
}

void KvPlayerSlot::SetPlayer(KvPlayerInfo* record) {
    if (!record || record == mPlayer) {
        return;
    }
    // A record already held is updated in place and stays the one referenced.
    if (mPlayer) {
        mPlayer->CopyFrom(*record);
        return;
    }
    if (!record->AddRef()) {
        KvLog("KvPlayerSlot::SetPlayer: player record has no reference left, slot ", static_cast<int>(mSlot),
              " stays without a player");
        return;
    }
    mPlayer = record;
}

const KvString& KvPlayerSlot::GetUserName() const {
    if (mSlot == kEmpty) {
        return kPlayerSlotEmptyName;
    }
    if (!mPlayer) {
        return kPlayerSlotNoRecordName;
    }
    return mPlayer->mUserName;
}
