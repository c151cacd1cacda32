/*
 * Moves the multiplayer settings between the options and the page's controls. FindControls looks
 * up the containers, Load fills the controls, Handle reacts to clicks, and Commit reads the
 * controls back into the edited options. Until Commit, typed texts, chat macros and the address
 * live in the controls alone, while the remote access and firewall switches are written to the
 * edited options at the click. The static functions at the end compare two sets of options and
 * build the network messages that announce a change.
 */
#include "ui/screens/options_multiplayer.h"

#include <set>
#include <string>
#include <string_view>

#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "ui/controls/chat_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/container.h"
#include "ui/framework/framed_container.h"
#include "ui/screens/options_screen.h"

namespace {

constexpr uint16_t kOptMsgPlayerNameUpdate = 315;
// The server's recipient group.
constexpr uint8_t kOptServerGroup = 1;

// At most `limit` units of the text, each one the options' 8-bit text carries: a typed unit whose
// 8-bit form would hold a zero byte would cut the text there, so it becomes '?' instead.
KvWString OptMpBounded(const KvWString& text, int32_t limit) {
    KvWString kept;
    const char16_t* units = text.Units();
    for (int32_t i = 0; units && units[i] && i < limit; ++i) {
        const char16_t unit = units[i];
        // U+00EB has a high byte of 0 and becomes '?', and so does 0x8100, whose low byte is 0;
        // 0x8141 passes. One unit always gives one unit, so the replacement never changes the
        // length.
        const bool carried = unit <= 128 || ((unit >> 8) > 128 && (unit & 0xFF) != 0);
        kept.AppendUnit(carried ? unit : u'?');
    }
    return kept;
}

KvString OptMpNarrow(const KvComponent* control, int32_t limit) {
    return OptMpBounded(UIScreen::GetControlText(control), limit).ToKvString();
}

// An entry's length and its text, when the layout has the entry.
void OptMpLoadEntry(KvComponent* control, int32_t limit, const KvString& text) {
    if (!control) {
        return;
    }
    // Either kind of entry gets the typing limit; a control of another type gets just the text.
    // Commit cuts to the same limits again, so it does not depend on the entry having kept to
    // them.
    if (auto* field = dynamic_cast<UITextField*>(control)) {
        field->SetMaxLength(limit);
    } else if (auto* box = dynamic_cast<UIEditBox*>(control)) {
        box->SetMaxLength(limit);
    }
    UIScreen::SetControlText(control, KvWString(text.Chars() ? text.Chars() : ""));
}

KvContainer* OptMpBox(KvContainer* page, const char16_t* name) {
    KvComponent* box = page ? page->FindChild(name) : nullptr;
    return box ? box->AsContainer() : nullptr;
}

} // namespace

// Finds the page's parts once for the later calls. The selected line is cleared so that no pointer
// from an earlier lookup stays in use; Load selects one again.
void UIOptionsMultiplayer::FindControls() {
    mPage = mScreen.GetPage(u"MULTIPLAYER");
    mChatBox = OptMpBox(mPage, u"MULTIPLAYER_BOX");
    mRestartBox = OptMpBox(mPage, u"RESTART_BOX");
    mChatFirst = mChatBox ? mChatBox->IndexOfChild(u"CHAT0") : -1;
    mTeamChatFirst = mChatBox ? mChatBox->IndexOfChild(u"TEAMCHAT0") : -1;
    mSelectedChat = nullptr;
}

// Counts on the macro lines being consecutive children in order, as no name after CHAT0 is
// checked. With CHAT0 at child 4, macro 3 is child 7. TeamToggle makes the same demand of the
// toggles from TEAMCHAT0.
KvComponent* UIOptionsMultiplayer::ChatLine(int32_t i) const {
    return mChatBox && mChatFirst >= 0 ? mChatBox->GetChild(mChatFirst + i) : nullptr;
}

KvComponent* UIOptionsMultiplayer::TeamToggle(int32_t i) const {
    return mChatBox && mTeamChatFirst >= 0 ? mChatBox->GetChild(mTeamChatFirst + i) : nullptr;
}

void UIOptionsMultiplayer::Load(const OruOptions& edit, const OruOptions* live, bool resetting) {
    if (!mPage) {
        return;
    }
    for (int32_t i = 0; i < kChatMacros; ++i) {
        // Without live options the macros are emptied just as on a reset, and the test on kept
        // below guards the use of the live pointer.
        const bool kept = live && !resetting;
        KvComponent* line = ChatLine(i);
        UIScreen::SetControlText(line, kept ? live->mChatMessages[i].mText : KvWString());
        if (i == 0 && line) {
            mChatBox->ClickChild(line);
            // Set here as well, so that EDIT_CHAT has a line to work on right after loading,
            // whatever the click does.
            mSelectedChat = line;
        }
        UIOptionsScreen::SetToggle(TeamToggle(i), kept && live->mChatMessages[i].mTeam != 0);
    }
    mScreen.SetToggle(u"MULTIPLAYER", u"FIREWALL", edit.mBehindFirewall != 0);
    mScreen.SetToggle(u"MULTIPLAYER", u"REMOTE", edit.mRemoteServerAccess != 0);
    OptMpLoadEntry(mRestartBox ? mRestartBox->FindChild(u"PORT1") : nullptr, kPortLength,
                   KvString(std::to_string(edit.mJoinPort).c_str()));
    OptMpLoadEntry(mPage->FindChild(u"REMOTE_PWRD"), kPasswordLength, edit.mRemoteServerPasswd);
    OptMpLoadEntry(mPage->FindChild(u"PLAYER_NAME"), kPlayerNameLength, edit.mPlayerName);
    OptMpLoadEntry(mPage->FindChild(u"SERVER_NAME"), kServerNameLength, edit.mMPGameName);
    OptMpLoadEntry(mPage->FindChild(u"MOTD"), kMotdLength, edit.mMOTD);

    mAdapterTexts.clear();
    std::set<KvString> addresses;
    const int32_t count = gIOruNetworkMgr->GetLocalAddresses(addresses);
    // This entry goes in whatever the network reports, so index 0 is valid after each load and
    // stays chosen when the stored address is not among the local ones.
    mAdapterTexts.push_back(UIOptionsScreen::Text(kAnyAddressText));
    mAdapterIndex = 0;
    // One address leaves nothing to choose between: the network takes it whatever is stored.
    if (count > 1) {
        for (const KvString& address : addresses) {
            if (address == edit.mPreferredIP) {
                // The size before the append is the place this address is about to take: after the
                // first entry and one address, the next gets index 2.
                mAdapterIndex = static_cast<int32_t>(mAdapterTexts.size());
            }
            mAdapterTexts.emplace_back(address);
        }
    }
    ShowAddress();
}

// Besides showing the choice, this sets what will be stored, as Commit reads the text of NICTEXT
// and not the index. Each change of the index therefore has to be followed by this call.
void UIOptionsMultiplayer::ShowAddress() {
    if (mRestartBox && mAdapterIndex >= 0 && mAdapterIndex < static_cast<int32_t>(mAdapterTexts.size())) {
        UIScreen::SetControlText(mRestartBox->FindChild(u"NICTEXT"), mAdapterTexts[mAdapterIndex]);
    }
}

// Opens the dialog with an empty entry, not with the selected macro's text. The typed line is
// picked up later, when Handle gets the dialog's YES.
void UIOptionsMultiplayer::OpenChatEditor() {
    KvContainer* root = mScreen.GetParent();
    auto* dialog = root ? dynamic_cast<UIDialogBox*>(root->FindChild(u"DIALOG_EDIT")) : nullptr;
    if (!dialog) {
        return;
    }
    dialog->SetTexts(UIOptionsScreen::Text(kEditChatText), KvWString(), KvWString());
    dialog->SetEditMaxLength(UIChatBox::kEditLimit);
    dialog->ClearEdit();
    dialog->ClickEdit();
    mScreen.OpenScreenA("DIALOG_EDIT", true);
}

void UIOptionsMultiplayer::Handle(KvComponent& control, OruOptions& edit) {
    const KvWString& name = control.GetName();
    const int32_t choices = static_cast<int32_t>(mAdapterTexts.size());
    // The test is on the start of the name, so EDIT_CHAT and the TEAMCHAT toggles do not count as
    // chat lines.
    if (UIOptionsScreen::NameStartsWith(name, u"CHAT")) {
        mSelectedChat = &control;
    } else if (name.EqualsUnits(u"YES")) {
        KvContainer* root = mScreen.GetParent();
        KvComponent* dialog = root ? root->FindChild(u"DIALOG_EDIT") : nullptr;
        KvContainer* dialogBox = dialog ? dialog->AsContainer() : nullptr;
        // Only the line's control changes here, and an empty entry empties it; the options get the
        // text at Commit.
        if (mSelectedChat && dialogBox) {
            UIScreen::SetControlText(
                mSelectedChat,
                OptMpBounded(UIScreen::GetControlText(dialogBox->FindChild(u"EDIT")), UIChatBox::kEditLimit));
        }
    } else if (name.EqualsUnits(u"EDIT_CHAT")) {
        OpenChatEditor();
    } else if (name.EqualsUnits(u"NICRIGHT") && choices > 0) {
        // Steps wrap at both ends: with four choices, right from 3 goes to 0 and left from 0 goes
        // to 3. With one choice both stay at 0.
        mAdapterIndex = mAdapterIndex + 1 >= choices ? 0 : mAdapterIndex + 1;
        ShowAddress();
    } else if (name.EqualsUnits(u"NICLEFT") && choices > 0) {
        mAdapterIndex = mAdapterIndex - 1 < 0 ? choices - 1 : mAdapterIndex - 1;
        ShowAddress();
    } else if (name.EqualsUnits(u"REMOTE")) {
        // Flipped rather than read from the control, so the option and the toggle agree only
        // because Load set the toggle from the same options.
        edit.mRemoteServerAccess = edit.mRemoteServerAccess ? 0 : 1;
    } else if (name.EqualsUnits(u"FIREWALL")) {
        edit.mBehindFirewall = edit.mBehindFirewall ? 0 : 1;
    }
}

// Reads each control into the edited options. An option whose control the layout lacks keeps its
// value, and without the page nothing is touched.
void UIOptionsMultiplayer::Commit(OruOptions& edit) const {
    if (!mPage) {
        return;
    }
    for (int32_t i = 0; i < kChatMacros; ++i) {
        if (const KvComponent* line = ChatLine(i)) {
            edit.mChatMessages[i].mText = OptMpBounded(UIScreen::GetControlText(line), UIChatBox::kEditLimit);
        }
        if (const KvComponent* team = TeamToggle(i)) {
            edit.mChatMessages[i].mTeam = UIOptionsScreen::IsToggleOn(team) ? 1 : 0;
        }
    }
    if (const KvComponent* port = mRestartBox ? mRestartBox->FindChild(u"PORT1") : nullptr) {
        // Only the number's low 16 bits are a port; text that is no number is port 0.
        const KvWString digits = OptMpBounded(UIScreen::GetControlText(port), kPortLength);
        // The cut to four characters comes before the conversion, so "99999" is stored as 9999.
        edit.mJoinPort = static_cast<uint16_t>(digits.ToInt());
    }
    const struct {
        const char16_t* mName;
        int32_t mLimit;
        KvString OruOptions::*mOption;
    } texts[] = {
        {u"REMOTE_PWRD", kPasswordLength, &OruOptions::mRemoteServerPasswd},
        {u"SERVER_NAME", kServerNameLength, &OruOptions::mMPGameName},
        {u"MOTD", kMotdLength, &OruOptions::mMOTD},
    };
    // These three are plain assignments through member pointers; the player name is kept out of
    // the table because it has to go through SetPlayerName.
    for (const auto& text : texts) {
        if (const KvComponent* entry = mPage->FindChild(text.mName)) {
            edit.*text.mOption = OptMpNarrow(entry, text.mLimit);
        }
    }
    if (const KvComponent* name = mPage->FindChild(u"PLAYER_NAME")) {
        edit.SetPlayerName(OptMpNarrow(name, kPlayerNameLength));
    }
    if (const KvComponent* address = mRestartBox ? mRestartBox->FindChild(u"NICTEXT") : nullptr) {
        // The first choice is stored as its display text. That matches no local address, so the
        // next Load falls back to index 0 and shows it again.
        edit.mPreferredIP = UIScreen::GetControlText(address).ToKvString();
    }
}

// Must be asked while the live options still hold the old values; once the edit is copied over
// them there is no difference left to find.
bool UIOptionsMultiplayer::GameInfoDiffers(const OruOptions& edit, const OruOptions& live) {
    return edit.mRemoteServerAccess != live.mRemoteServerAccess || !(edit.mMOTD == live.mMOTD) ||
           !(edit.mMPGameName == live.mMPGameName) || !(edit.mRemoteServerPasswd == live.mRemoteServerPasswd);
}

void UIOptionsMultiplayer::PostNameChange(int8_t slot, const KvString& name) {
    KvGameMessage* update = KvGameMessage::Create(kOptMsgPlayerNameUpdate);
    update->AddChar(slot);
    update->AddStr(name.Chars() ? name.Chars() : "");
    update->SetRecipientsMode2(kOptServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(update, 0);
    }
    // Gives back the reference held since Create, whether or not there was a manager to post to,
    // so the message must not be used after this.
    update->RemoveRef();
}

// Reads the live options, so the accepted values must already be in them. The field mask goes
// first, then game name, message of the day and remote access in that order; a null text is sent
// as an empty one.
void UIOptionsMultiplayer::PostGameInfo(const OruOptions& live) {
    KvGameMessage* info = KvGameMessage::Create(kMsgID_ServerSettings);
    info->AddUInt(kGameInfoFields);
    info->AddStr(live.mMPGameName.Chars() ? live.mMPGameName.Chars() : "");
    info->AddStr(live.mMOTD.Chars() ? live.mMOTD.Chars() : "");
    info->AddBool(live.mRemoteServerAccess != 0);
    info->SetRecipientsMode1(kOptServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kOptServerGroup, info, 0);
    }
    info->RemoveRef();
}
