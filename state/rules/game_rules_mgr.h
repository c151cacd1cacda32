#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "framework/managers/manager.h"
#include "framework/messages/recipient_groups.h"
#include "state/state_class_ids.h"

class KvGameMessage;

inline constexpr uint8_t kRecipientMode_Self = 0;
inline constexpr uint8_t kRecipientMode_Members = 1;
inline constexpr uint8_t kRecipientMode_Owner = 2;
inline constexpr uint8_t kRecipientMode_Others = 3;

inline constexpr int kRecipientGroupCount = 6;
inline constexpr int kRecipientModeCount = 4;
inline constexpr int kPlayerSlotCount = 64;
// Reserved slots: the journal recorder and the local game.
inline constexpr int8_t kPlayerSlot_Journal = 61;
inline constexpr int8_t kPlayerSlot_LocalGame = 62;

inline constexpr int8_t kPasswordEntry_Join = 0;
inline constexpr int8_t kPasswordEntry_ServerAccess = 1;

// What every subsystem asks of the rules manager, whatever game runs on top: the build's
// identity, the two passwords and the recipient groups that address every game message.
class IKvGameRulesMgr : public IKvRecipientGroups {
public:
    virtual int32_t Initialize(const char* name, uint8_t gameId, uint32_t version,
                               uint32_t requiredVersion) = 0;
    virtual KvManager* AsManager() = 0;
    virtual const KvString* GetName() const = 0;
    virtual uint8_t GetGameId() const = 0;
    virtual uint32_t GetVersion() const = 0;
    virtual uint32_t GetRequiredVersion() const = 0;
    virtual void SetUserValue(uint32_t value) = 0;
    virtual uint32_t GetUserValue() const = 0;
    virtual uint8_t IsPasswordRequired(int8_t entry) const = 0;
    virtual void SetPasswordRequired(int8_t entry, uint8_t value) = 0;
    virtual uint8_t IsPasswordSet(int8_t entry) const = 0;
    virtual int8_t SetPassword(int8_t entry, const KvString& text) = 0;
    virtual const KvString* GetPassword(int8_t entry) const = 0;
    virtual bool CheckPassword(int8_t entry, const KvString& text) const = 0;
    virtual bool IsServer() const = 0;
    virtual bool IsClient() const = 0;
    virtual bool IsGroupOwner(uint8_t group) const = 0;
    virtual bool IsNotGroupOwner(uint8_t group) const = 0;
    virtual int8_t GetLocalPlayer() const = 0;
    virtual uint64_t GetGroupSelfMask(uint8_t group) const = 0;
    virtual uint64_t GetLocalPlayerMask() const = 0;
    virtual uint64_t GetGroupOwnerMask(uint8_t group) const = 0;
    virtual uint64_t GetGroupOthersMask(uint8_t group) const = 0;
    virtual uint64_t GetGroupMembersMask(uint8_t group) const = 0;
    virtual uint64_t GetRemoteMembersMask(uint8_t group) const = 0;
    virtual void SetLocalPlayer(int8_t slot) = 0;
    virtual void SetGroupOwner(int8_t slot, uint8_t group) = 0;
    virtual void AddToGroup(int8_t slot, uint8_t group, uint8_t mode) = 0;
    virtual void RemoveFromGroup(int8_t slot, uint8_t group, uint8_t mode) = 0;
    virtual void RemoveFromAllGroups(int8_t slot) = 0;
    virtual void ResetGroups() = 0;
    virtual uint64_t GetChannelRecipients(int8_t sender, int8_t channel, uint8_t group) const = 0;
    virtual uint64_t GetTextRecipients(int8_t sender, int8_t channel, uint8_t flag) const = 0;

protected:
    ~IKvGameRulesMgr() = default;
};

// The framework-level rules manager: on every machine it keeps the recipient groups the same
// through the membership messages 137 to 140. Built with the groups reset (slot 0 alone). A group, mode, slot
// or password entry outside its range is refused with a log line and changes nothing; a query answers 0 or
// false for it.
class KvGameRulesMgr : public IKvGameRulesMgr, public KvManager {
public:
    struct PasswordEntry {
        uint8_t mRequired = 0;
        uint8_t mSet = 1;
        KvString mText;
    };

    KvGameRulesMgr();
    ~KvGameRulesMgr() override;

    // The manager's steps, then the identity and the start-up line; the groups are reset.
    // A failing step's code is returned unchanged and nothing is stored.
    int32_t Initialize(const char* name, uint8_t gameId, uint32_t version, uint32_t requiredVersion) override;
    using KvManager::Initialize;
    KvManager* AsManager() override { return this; }
    const KvString* GetName() const override { return &mName; }
    uint8_t GetGameId() const override { return mGameId; }
    uint32_t GetVersion() const override { return mVersion; }
    uint32_t GetRequiredVersion() const override { return mRequiredVersion; }
    void SetUserValue(uint32_t value) override { mUserValue = value; }
    uint32_t GetUserValue() const override { return mUserValue; }

    uint8_t IsPasswordRequired(int8_t entry) const override;
    void SetPasswordRequired(int8_t entry, uint8_t value) override;
    uint8_t IsPasswordSet(int8_t entry) const override;
    // The text is stored when ValidatePassword accepts it (0 or more); returns that code.
    int8_t SetPassword(int8_t entry, const KvString& text) override;
    // Null for an entry that does not exist.
    const KvString* GetPassword(int8_t entry) const override;
    // Byte-exact comparison. An empty server-access password grants nothing: no password set
    // must not mean that anyone may take server access.
    bool CheckPassword(int8_t entry, const KvString& text) const override;

    bool IsServer() const override { return IsGroupOwner(1); }
    bool IsClient() const override { return IsNotGroupOwner(1); }
    bool IsGroupOwner(uint8_t group) const override;
    bool IsNotGroupOwner(uint8_t group) const override { return !IsGroupOwner(group); }
    int8_t GetLocalPlayer() const override { return mLocalPlayer; }
    int8_t GetGroupOwner(uint8_t group) const override;
    uint64_t GetGroupSelfMask(uint8_t group) const override {
        return GetGroupMask(group, kRecipientMode_Self);
    }
    uint64_t GetLocalPlayerMask() const override { return KvSlotBit(mLocalPlayer); }
    uint64_t GetGroupOwnerMask(uint8_t group) const override {
        return GetGroupMask(group, kRecipientMode_Owner);
    }
    uint64_t GetGroupOthersMask(uint8_t group) const override {
        return GetGroupMask(group, kRecipientMode_Others);
    }
    uint64_t GetGroupMembersMask(uint8_t group) const override {
        return GetGroupMask(group, kRecipientMode_Members);
    }
    uint64_t GetRemoteMembersMask(uint8_t group) const override;
    uint64_t GetGroupMask(uint8_t group, uint8_t mode) const override;
    void SetLocalPlayer(int8_t slot) override;
    void SetGroupOwner(int8_t slot, uint8_t group) override;
    void AddToGroup(int8_t slot, uint8_t group, uint8_t mode) override;
    void RemoveFromGroup(int8_t slot, uint8_t group, uint8_t mode) override;
    void RemoveFromAllGroups(int8_t slot) override;
    void ResetGroups() override;
    // Channel 0 (everyone) and any channel outside -1 to 3 reach the group's members; -1 and
    // the channels 1 to 3 reach nobody here.
    uint64_t GetChannelRecipients(int8_t sender, int8_t channel, uint8_t group) const override;
    // Always through group 3, whose owner relays text.
    uint64_t GetTextRecipients(int8_t sender, int8_t channel, uint8_t flag) const override;

    // What the framework asks (IKvRecipientGroups).
    int8_t GetLocalPlayerSlot() const override { return mLocalPlayer; }
    bool OwnsGroup(uint8_t group) const override { return IsGroupOwner(group); }

    // The names the engine rules manager's callers know the same operations by.
    bool NotOwnsGroup(uint8_t group) const { return IsNotGroupOwner(group); }
    uint64_t GetGroupMask0(uint8_t group) const { return GetGroupSelfMask(group); }
    uint64_t GetGroupMembersExceptLocal(uint8_t group) const { return GetRemoteMembersMask(group); }
    void SetLocalPlayerSlot(int8_t slot) { SetLocalPlayer(slot); }
    void AddToGroupMask(int8_t slot, uint8_t group, uint8_t mode) { AddToGroup(slot, group, mode); }
    void RemoveFromGroupMask(int8_t slot, uint8_t group, uint8_t mode) { RemoveFromGroup(slot, group, mode); }
    void RemoveFromAllGroupMasks(int8_t slot) { RemoveFromAllGroups(slot); }
    uint32_t GetSecondVersion() const { return GetRequiredVersion(); }
    uint8_t IsPasswordValid(int8_t entry) const { return IsPasswordSet(entry); }
    bool PasswordEquals(int8_t entry, const KvString& text) const { return CheckPassword(entry, text); }

    // The hook of SetPassword: 0 accepts, a negative code rejects.
    virtual int8_t ValidatePassword(const KvString& text);
    virtual void HandleJoinGroup(KvGameMessage* message);
    virtual void HandleLeaveGroup(KvGameMessage* message);
    virtual void HandlePlayerJoined(KvGameMessage* message);
    virtual void HandlePlayerLeft(KvGameMessage* message);

    void OnMessage125(KvGameMessage* message) override;
    int32_t RegisterBaseHandlers() override;

    uint16_t GetClassId() const override { return kClassId_KvGameRulesMgr; }
    const char* GetClassName() const override { return "Rules"; }

    static bool IsValidSlot(int32_t slot) { return slot >= 0 && slot < kPlayerSlotCount; }
    static bool IsValidGroup(int32_t group) { return group >= 0 && group < kRecipientGroupCount; }
    static bool IsValidMode(int32_t mode) { return mode >= 0 && mode < kRecipientModeCount; }

protected:
    // The message's parameters 0 to 2 as slot, group and role, checked; false (logged) when any is
    // missing or out of range.
    bool ReadMembership(KvGameMessage* message, const char* handler, int8_t& slot, uint8_t& group,
                        uint8_t& role) const;

private:
    bool CheckGroupMode(uint8_t group, uint8_t mode, const char* operation) const;
    bool CheckSlot(int32_t slot, const char* operation) const;
    const PasswordEntry* Entry(int8_t entry, const char* operation) const;

    KvString mName{"<unnamed>"};
    uint32_t mVersion = 0;
    uint32_t mRequiredVersion = 0;
    uint8_t mGameId = 0xFF;
    uint32_t mUserValue = 0;
    PasswordEntry mPasswords[2];
    int8_t mLocalPlayer = 0;
    uint8_t mGroupOwners[kRecipientGroupCount] = {};
    uint64_t mGroupMasks[kRecipientGroupCount][kRecipientModeCount] = {};
};

// The rules manager at the framework level; filled by the engine rules manager's creator.
extern KvGameRulesMgr* gKvGameRulesMgr;
