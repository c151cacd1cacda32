#pragma once

// What the settings screen's sources share: its texts, its posts to the server and the reading
// and writing of the string ids its controls hold.

#include <cstdint>

#include "foundation/strings/wide_string.h"
#include "foundation/text/str_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "ui/controls/text_box.h"
#include "ui/framework/text_component.h"

inline constexpr uint8_t kSrvServerGroup = 1;

inline constexpr uint32_t SrvId(uint32_t entry) {
    return (38u << 20) | entry;
}

inline KvWString SrvText(uint32_t entry) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, SrvId(entry));
    }
    return text;
}

inline OruGameInfo* SrvInfo() {
    return gIOruStateMgr->GetOruGameInfo();
}

// To the owner of group 1, the server, posted at once and released.
inline void SrvPostToServer(KvGameMessage* message) {
    message->SetRecipientsMode2(kSrvServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

inline void SrvSetTextId(KvComponent* control, uint32_t id) {
    if (auto* box = dynamic_cast<UITextBox*>(control)) {
        box->SetTextId(id);
    } else if (auto* label = dynamic_cast<UITextComponent*>(control)) {
        label->SetTextId(id);
    }
}

// The string id a control shows; none for one that shows no id.
inline uint32_t SrvTextId(const KvComponent* control) {
    if (const auto* box = dynamic_cast<const UITextBox*>(control)) {
        return box->GetTextId();
    }
    if (const auto* label = dynamic_cast<const UITextComponent*>(control)) {
        return label->GetTextId();
    }
    return UITextBox::kNoStringId;
}

// Whole seconds of a time from the record: NaN and negatives are none, and a huge one is held
// inside the integer's range.
inline int32_t SrvWholeSeconds(float seconds) {
    if (!(seconds > 0.0f)) {
        return 0;
    }
    return seconds >= 2.0e9f ? 2000000000 : static_cast<int32_t>(seconds);
}
