/*
 * Keeps two lists of game servers, one typed in by hand and one found on the LAN, and learns what
 * is played on them. On a client, the browser's finds become LAN entries, pings go to the datagram
 * addresses, and replies arrive in UpdateHostInfo, which marks the entries as responding. Choosing
 * a host hands its three addresses to gKvNetworkMgr and remembers them for SelectLastHost. On a
 * server, a responder takes the queries and an announcer addresses the LAN. Update drives
 * whichever side is running and has to be called regularly for either to make progress.
 */
#include "net/game/game_info_mgr.h"

#include <cstring>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "net/game/game_info_reply_packet.h"
#include "net/game/network_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/network_startup.h"
#include "platform/sockets/host_query.h"
#include "platform/sockets/udp_socket.h"
#include "state/default_state_mgr.h"
#include "state/rules/game_rules_mgr.h"

KvGameInfoMgr* gKvGameInfoMgr = nullptr;

namespace {

// The three ways into the server of a typed text: pings, the game port of the text, the third.
KvHostAddressSet InfoAddressesOf(const KvString& host, uint16_t port) {
    KvHostAddressSet addresses;
    const char* text = host.Chars() ? host.Chars() : "";
    addresses.mDatagramAddress = KvAddress(KvAddress::kUdp, text, KvGameInfoMgr::kDatagramPort);
    // The typed port replaces the game port alone; the datagram and third ports stay fixed
    // whatever the text says.
    addresses.mGameAddress = KvAddress(
        KvAddress::kTcpIp, text, port == KvGameInfoMgr::kNoPort ? KvGameInfoMgr::kDefaultGamePort : port);
    addresses.mThirdAddress = KvAddress(KvAddress::kTcpIp, text, KvGameInfoMgr::kThirdPort);
    addresses.mSet = true;
    return addresses;
}

} // namespace

KvGameInfoMgr::~KvGameInfoMgr() {
    // Destroying some other instance leaves the global pointer as it is.
    if (gKvGameInfoMgr == this) {
        gKvGameInfoMgr = nullptr;
    }
}

// Splits "host:port" at the first colon. The host is filled in even when the result is false, and
// the port is then kNoPort, so callers can go on with the default port. Null text counts as an
// empty host and returns true, as does text without a colon.
bool KvGameInfoMgr::ParseHostText(const char* text, KvString& host, uint16_t& port) {
    port = kNoPort;
    if (!text) {
        host = KvString("");
        return true;
    }
    const char* colon = std::strchr(text, ':');
    if (!colon) {
        host = KvString(text);
        return true;
    }
    host = KvString(std::string(text, static_cast<size_t>(colon - text)).c_str());
    // Digits only, and no more than a port can hold: "2346x" or "70000" would otherwise reach
    // the connection as some other port.
    uint32_t value = 0;
    const char* digit = colon + 1;
    // The loop stops as soon as the value passes 65535, so it can't overflow: the largest it can
    // reach is 65535 * 10 + 9 = 655359. "70000" ends the loop at 70000 and is refused below for
    // its size, "2346x" stops at the x and is refused because the text hasn't ended, and "host:"
    // is refused because no digit was read.
    for (; *digit >= '0' && *digit <= '9' && value <= 65535; ++digit) {
        value = value * 10 + static_cast<uint32_t>(*digit - '0');
    }
    if (digit == colon + 1 || *digit != '\0' || value == 0 || value > 65535) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

bool KvGameInfoMgr::SelectHost(const char* text) {
    KvString host;
    uint16_t port = kNoPort;
    // A bad port is logged but doesn't stop the selection. The text can't be null in this branch,
    // since ParseHostText accepts null.
    if (!ParseHostText(text, host, port)) {
        KvLog("KvGameInfoMgr::SelectHost: \"", text, "\" has no port from 1 to 65535; port ",
              kDefaultGamePort, " is used");
    }
    if (host.IsEmpty()) {
        KvLog("KvGameInfoMgr::SelectHost: \"", text ? text : "", "\" names no host; nothing selected");
        return false;
    }
    int32_t listed = -1;
    KvHostAddressSet addresses;
    // A host that is already in the manual list is taken with its stored addresses. The match is
    // on the host name alone, so the listed game port applies here, not the one in the text.
    if (FindHost(text, listed, true)) {
        addresses = mManualHosts[static_cast<size_t>(listed)]->mAddresses;
    } else {
        addresses = InfoAddressesOf(host, port);
    }
    HandToNetwork(addresses);

    KvGameMessage* selected = KvGameMessage::Create(kMsgID_HostSelected);
    selected->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Queue(selected);
    }
    selected->RemoveRef();
    return true;
}

void KvGameInfoMgr::HandToNetwork(const KvHostAddressSet& addresses) {
    if (gKvNetworkMgr) {
        gKvNetworkMgr->SetHostAddresses(addresses.mName, addresses.mGameAddress, addresses.mDatagramAddress,
                                        addresses.mThirdAddress);
    }
    // Remembered even when there is no network manager, so SelectLastHost can hand the same
    // addresses over later.
    mLastHost = addresses;
}

bool KvGameInfoMgr::SelectLastHost() {
    if (!mLastHost.mSet) {
        KvLog("KvGameInfoMgr::SelectLastHost - Not valid operation");
        return false;
    }
    HandToNetwork(mLastHost);
    return true;
}

// ---- Host lists ----

void KvKnownHost::Set(const KvString& displayName, const KvAddress& datagram, const KvAddress& game,
                      const KvAddress& third) {
    mAddresses.mName = displayName;
    mAddresses.mDatagramAddress = datagram;
    mAddresses.mGameAddress = game;
    mAddresses.mThirdAddress = third;
    mAddresses.mSet = true;
    // The name used for lookups is the host text of the game address, not the display name.
    // UpdateHostInfo later replaces the display name with the game's name, and lookups still work
    // because this one stays.
    mName = KvString(game.GetHostText() ? game.GetHostText() : "");
    mValid = true;
    // A newly set entry counts as silent until UpdateHostInfo sees a reply from it.
    mResponded = false;
}

void KvKnownHost::Reset() {
    mName = KvString();
    mValid = false;
    mResponded = false;
    mAddresses.Reset();
    // The info object is emptied but kept, so a reused entry may hold a blank info before its
    // first reply. GetGameInfo hides that by asking for mResponded too.
    if (mInfo) {
        mInfo->Reset();
    }
}

// Bounds the index by the count in use, not by the array size. Emptied manual entries stay
// allocated behind the count, and this check is what keeps them out of reach.
KvKnownHost* KvGameInfoMgr::Slot(int32_t index, bool manual) const {
    const int32_t count = manual ? mManualCount : mLanCount;
    if (index < 0 || index >= count) {
        return nullptr;
    }
    return manual ? mManualHosts[static_cast<size_t>(index)].get()
                  : mLanHosts[static_cast<size_t>(index)].get();
}

// The manager keeps ownership of the entry. ClearHostList frees entries, and StopClientQueries
// does so for the LAN list, so a pointer must not be held across those calls. A removed manual
// entry stays allocated, but may later describe another host.
const KvKnownHost* KvGameInfoMgr::GetHost(int32_t index, bool manual) const {
    return Slot(index, manual);
}

int32_t KvGameInfoMgr::AddManualHost(const char* text, const KvString& displayName) {
    // The room is checked before the search for duplicates, so a full list gives -1 even for a
    // host that is already in it.
    if (mManualCount >= kMaxManualHosts) {
        return -1;
    }
    KvString host;
    uint16_t port = kNoPort;
    if (!ParseHostText(text, host, port)) {
        KvLog("KvGameInfoMgr::AddManualHost: \"", text, "\" has no port from 1 to 65535; port ",
              kDefaultGamePort, " is used");
    }
    if (host.IsEmpty()) {
        KvLog("KvGameInfoMgr::AddManualHost: \"", text ? text : "", "\" names no host; nothing listed");
        return -1;
    }
    int32_t index = -1;
    // A duplicate returns the existing index and leaves the entry's addresses and display name
    // unchanged, without a new ping.
    if (FindHostByName(true, host, index)) {
        return index;
    }
    index = mManualCount;
    std::unique_ptr<KvKnownHost>& entry = mManualHosts[static_cast<size_t>(index)];
    // An entry left behind by RemoveManualHost or ClearManualHosts is used again; otherwise one is
    // allocated.
    if (!entry) {
        entry = std::make_unique<KvKnownHost>();
    }
    const KvHostAddressSet addresses = InfoAddressesOf(host, port);
    entry->Set(displayName, addresses.mDatagramAddress, addresses.mGameAddress, addresses.mThirdAddress);
    // The count must grow before the ping, because PingHost goes through Slot, which rejects an
    // index not below the count.
    ++mManualCount;
    PingHost(index, true);
    return index;
}

int32_t KvGameInfoMgr::RemoveManualHost(const char* text) {
    int32_t index = -1;
    if (!FindHost(text, index, true)) {
        return -1;
    }
    // The entry stays allocated behind the listed ones, for the next host typed in.
    std::unique_ptr<KvKnownHost> removed = std::move(mManualHosts[static_cast<size_t>(index)]);
    removed->Reset();
    // Closes the gap while keeping the order. With A, B, C listed and A removed, B moves to 0 and
    // C to 1, the count falls to 2, and A's emptied object is parked at 2.
    for (int32_t i = index; i + 1 < mManualCount; ++i) {
        mManualHosts[static_cast<size_t>(i)] = std::move(mManualHosts[static_cast<size_t>(i + 1)]);
    }
    --mManualCount;
    mManualHosts[static_cast<size_t>(mManualCount)] = std::move(removed);
    return index;
}

// Empties the entries but keeps their objects for reuse, unlike ClearHostList, which frees them.
void KvGameInfoMgr::ClearManualHosts() {
    for (int32_t i = 0; i < mManualCount; ++i) {
        mManualHosts[static_cast<size_t>(i)]->Reset();
    }
    mManualCount = 0;
}

// Returns the number of LAN hosts, not the index of the new one; a full list returns the unchanged
// count. Duplicates aren't looked for here, so TakeLanHosts searches by name first.
int32_t KvGameInfoMgr::AddLanHost(const KvString& displayName, const KvAddress& datagram,
                                  const KvAddress& game, const KvAddress& third) {
    if (mLanCount >= kMaxLanHosts) {
        return mLanCount;
    }
    auto entry = std::make_unique<KvKnownHost>();
    entry->Set(displayName, datagram, game, third);
    mLanHosts[static_cast<size_t>(mLanCount++)] = std::move(entry);
    return mLanCount;
}

void KvGameInfoMgr::ClearHostList(bool manual) {
    if (manual) {
        for (auto& entry : mManualHosts) {
            entry.reset();
        }
        mManualCount = 0;
    } else {
        for (auto& entry : mLanHosts) {
            entry.reset();
        }
        mLanCount = 0;
    }
}

// The manual list is searched by the host part, so "name:5000" finds an entry listed as "name".
// The LAN list is searched by the whole text.
bool KvGameInfoMgr::FindHost(const char* text, int32_t& index, bool manual) const {
    if (!manual) {
        return FindHostByName(false, KvString(text ? text : ""), index);
    }
    KvString host;
    uint16_t port = kNoPort;
    // The result can be ignored because the host is filled in even when the port is bad, and the
    // port isn't used here.
    ParseHostText(text, host, port);
    return FindHostByName(true, host, index);
}

bool KvGameInfoMgr::FindHostByName(bool manual, const KvString& name, int32_t& index) const {
    const int32_t count = GetHostCount(manual);
    for (int32_t i = 0; i < count; ++i) {
        const KvKnownHost* entry = Slot(i, manual);
        if (entry && entry->mName.IsAllocated() &&
            entry->mName.EqualsChars(name.Chars() ? name.Chars() : "")) {
            index = i;
            return true;
        }
    }
    // A failed search overwrites the caller's index with -1, so an earlier value doesn't survive
    // the call.
    index = -1;
    return false;
}

bool KvGameInfoMgr::GetHostName(int32_t index, KvString& name, bool manual) const {
    const KvKnownHost* entry = Slot(index, manual);
    if (!entry || !entry->mValid) {
        return false;
    }
    name = entry->mName;
    return true;
}

bool KvGameInfoMgr::IsHostResponding(int32_t index, bool manual) const {
    const KvKnownHost* entry = Slot(index, manual);
    return entry && entry->mResponded;
}

bool KvGameInfoMgr::PingHost(int32_t index, bool manual) {
    const KvKnownHost* entry = Slot(index, manual);
    // True means that the ping was handed to the query object and accepted, not that the host
    // answered. Without running client queries the result is false.
    return entry && mQuery && mQuery->SendPing(entry->mAddresses.mDatagramAddress);
}

// Gives the last known info even if the host has stopped responding, and null before the first
// info arrives. GetGameInfo is the stricter form.
const KvGameInfo* KvGameInfoMgr::GetHostInfo(int32_t index, bool manual) const {
    const KvKnownHost* entry = Slot(index, manual);
    return entry ? entry->mInfo.get() : nullptr;
}

const KvKnownHost* KvGameInfoMgr::SelectHostFromList(int32_t index, bool manual) {
    const KvKnownHost* entry = Slot(index, manual);
    if (entry) {
        // Unlike SelectHost, this queues no kMsgID_HostSelected message.
        HandToNetwork(entry->mAddresses);
    }
    return entry;
}

void KvGameInfoMgr::UpdateHostInfo(const KvString& host, const KvGameInfo& info) {
    // Both lists are walked to the end, because the same host may be typed in and also found on
    // the LAN, and the reply applies to both entries.
    for (const bool manual : {true, false}) {
        for (int32_t i = 0; i < GetHostCount(manual); ++i) {
            KvKnownHost* entry = Slot(i, manual);
            if (!entry || !entry->mName.IsAllocated() ||
                !entry->mName.EqualsChars(host.Chars() ? host.Chars() : "")) {
                continue;
            }
            // The first reply creates the info object by cloning; later replies copy into the same
            // object, so a pointer from GetHostInfo stays good across replies.
            if (!entry->mInfo) {
                entry->mInfo.reset(info.Clone());
            }
            entry->mInfo->CopyFrom(info);
            entry->mAddresses.mName = info.mGameName;
            entry->mResponded = true;
        }
    }
}

void KvGameInfoMgr::Refresh() {
    RefreshLanHosts();
    PingManualHosts();
}

// Entries stay listed but count as silent until they answer again. The browser's own host set is
// cleared before the new broadcast.
void KvGameInfoMgr::RefreshLanHosts() {
    for (int32_t i = 0; i < mLanCount; ++i) {
        mLanHosts[static_cast<size_t>(i)]->mResponded = false;
    }
    if (mBrowser && !mLanSearchOff) {
        mBrowser->ClearHosts();
        mBrowser->BroadcastQuery();
    }
}

void KvGameInfoMgr::PingManualHosts() {
    if (!mQuery) {
        return;
    }
    for (int32_t i = 0; i < mManualCount; ++i) {
        KvKnownHost& entry = *mManualHosts[static_cast<size_t>(i)];
        if (entry.mValid) {
            // Cleared before the ping, so the flag afterwards reflects a reply that came in after
            // this refresh.
            entry.mResponded = false;
            PingHost(i, true);
        }
    }
}

KvString KvGameInfoMgr::GetManualHostText(int32_t index) const {
    KvString text("");
    GetEntryAddress(index, text, true);
    return text;
}

// Needs a valid entry that has responded since the last refresh, so old info from a silent host
// isn't returned.
const KvGameInfo* KvGameInfoMgr::GetGameInfo(int32_t index, bool book) const {
    const KvKnownHost* entry = Slot(index, book);
    return entry && entry->mValid && entry->mResponded ? entry->mInfo.get() : nullptr;
}

bool KvGameInfoMgr::GetEntryAddress(int32_t index, KvString& address, bool book) const {
    const KvKnownHost* entry = Slot(index, book);
    if (!entry || !entry->mValid) {
        return false;
    }
    std::string text = entry->mName.Chars() ? entry->mName.Chars() : "";
    const uint16_t port = entry->mAddresses.mGameAddress.GetPort();
    // Writes text that ParseHostText can read back: the default port is left out, while a game
    // port of 5000, if that isn't the default, gives "name:5000". StoreManualHosts relies on this
    // to keep ports in the options.
    if (port != kDefaultGamePort) {
        text += ':';
        text += std::to_string(port);
    }
    address = KvString(text.c_str());
    return true;
}

void KvGameInfoMgr::LoadManualHosts(const OruOptions& options) {
    ClearManualHosts();
    // Bounded by both the stored count and the array size, so a stored count that is too large
    // can't read past the array. Empty texts are skipped.
    for (int32_t i = 0; i < options.mAddressCountUsed && i < OruOptions::kAddressCount; ++i) {
        if (!options.mAddresses[i].IsEmpty()) {
            AddManualHost(options.mAddresses[i].Chars(), KvString(""));
        }
    }
}

void KvGameInfoMgr::StoreManualHosts(OruOptions& options) const {
    int32_t used = 0;
    for (int32_t i = 0; i < mManualCount && used < OruOptions::kAddressCount; ++i) {
        options.mAddresses[used++] = GetManualHostText(i);
    }
    // The remaining slots are blanked so that hosts removed since the last store don't linger in
    // the options.
    for (int32_t i = used; i < OruOptions::kAddressCount; ++i) {
        options.mAddresses[i] = KvString("");
    }
    options.mAddressCountUsed = used;
}

// ---- Queries and responders ----

void KvGameInfoMgr::SetLanTarget(const char* host, uint16_t browserPort, uint16_t announcerPort) {
    mLanTarget = KvString(host ? host : "");
    mLanBrowserPort = browserPort;
    mLanAnnouncerPort = announcerPort;
}

KvString KvGameInfoMgr::GetLanTargetInUse() const {
    // A server that players join on its loopback alone has no LAN to tell: its description
    // would leave the machine for nobody who could use the loopback address it carries.
    const uint32_t host = gOruNetworkMgr ? gOruNetworkMgr->GetLocalHost() : 0;
    uint32_t target = 0;
    const bool onLoopback =
        mLanTarget.Chars() && PlatParseDottedIPv4(mLanTarget.Chars(), target) && PlatIsLoopbackIPv4(target);
    // A loopback server with a target elsewhere is redirected to loopback. A target that is
    // already loopback is kept as it was set, and without gOruNetworkMgr the host is 0, which
    // leaves the target alone too.
    if (PlatIsLoopbackIPv4(host) && !onLoopback) {
        return KvString(PlatFormatIPv4(kPlatLoopbackHost).c_str());
    }
    return mLanTarget;
}

KvAddress KvGameInfoMgr::BindAddress(uint16_t port) const {
    const uint32_t host = gOruNetworkMgr ? gOruNetworkMgr->GetLocalHost() : 0;
    return KvAddress(KvAddress::kUdp, PlatFormatIPv4(host).c_str(), port);
}

KvAddress KvGameInfoMgr::LanBindAddress(uint16_t port, const KvAddress& target) const {
    // Broadcasts need the wildcard address, since on some systems a socket bound to one address
    // doesn't receive them. A loopback target is bound to that same loopback address, and other
    // targets use the local host.
    if (KvIsBroadcastTarget(target)) {
        return KvAddress(KvAddress::kUdp, "0.0.0.0", port);
    }
    uint32_t host = 0;
    const KvString dotted = target.GetIPText();
    if (!dotted.IsEmpty() && PlatParseDottedIPv4(dotted.Chars(), host) && PlatIsLoopbackIPv4(host)) {
        return KvAddress(KvAddress::kUdp, dotted.Chars(), port);
    }
    return BindAddress(port);
}

// Does nothing if the queries are already running, so settings changed by SetLanTarget take effect
// at the next start after a stop.
void KvGameInfoMgr::StartClientQueries() {
    if (mQuery) {
        return;
    }
    // Port 0 lets the system choose the query port. The callback captures this manager, which owns
    // the query object, so mQuery must not be handed to an owner that outlives it.
    mQuery = std::make_unique<KvServerQuery>(BindAddress(0), &KvGameInfoReplyPacket::Create, 0,
                                             [this](const KvString& host, KvGameInfoPtr info) {
                                                 if (info) {
                                                     UpdateHostInfo(host, *info);
                                                 }
                                             });
    // The browser sends to the announcer port and listens on the browser port; the announcer in
    // StartServerResponders uses the two the other way round.
    const KvAddress target(KvAddress::kUdp, mLanTarget.Chars() ? mLanTarget.Chars() : "", mLanAnnouncerPort);
    mBrowser = std::make_unique<KvLanBrowser>(KvGameInfoReplyPacket::CurrentGameId(), target,
                                              LanBindAddress(mLanBrowserPort, target), !mLanSearchOff);
}

void KvGameInfoMgr::StopClientQueries() {
    mQuery.reset();
    mBrowser.reset();
    // The LAN list goes with the browser that filled it, while the manual list is kept.
    ClearHostList(false);
}

// Without a running query the result is a default-constructed address.
PlatInetAddress KvGameInfoMgr::GetQueryAddress() const {
    PlatInetAddress address;
    if (mQuery) {
        mQuery->GetLocalAddress().ToSockAddr(address);
    }
    return address;
}

// gIOruNetworkMgr and gIOruStateMgr must be set before this is called, as both are used without a
// test. A second call while the responder exists does nothing.
void KvGameInfoMgr::StartServerResponders() {
    if (mResponder) {
        return;
    }
    const uint16_t firstPort = gIOruNetworkMgr->GetFirstGamePort();
    mResponder =
        std::make_unique<KvServerQueryResponder>(BindAddress(firstPort), &KvGameInfoReplyPacket::MakeReply);

    // The port the responder took, which a port 0 leaves to the system.
    const uint16_t queryPort = mResponder->IsOpen() ? mResponder->GetLocalAddress().GetPort() : firstPort;
    const uint32_t localHost = gOruNetworkMgr ? gOruNetworkMgr->GetLocalHost() : 0;
    const KvString& found = KvGetLocalAddress();
    // A chosen local host wins. If it is 0, the address found at startup is announced instead, and
    // if that is empty too, the zero address is formatted.
    const std::string host = localHost != 0 || found.IsEmpty() ? PlatFormatIPv4(localHost) : found.Chars();
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    const OruGameInfo* game = gIOruStateMgr->GetOruGameInfo();
    const KvString lan = GetLanTargetInUse();
    const KvAddress target(KvAddress::kUdp, lan.Chars() ? lan.Chars() : "", mLanBrowserPort);
    mAnnouncer = std::make_unique<KvLanAnnouncer>(
        KvGameInfoReplyPacket::CurrentGameId(), game ? game->mGameName : KvString(""),
        KvAddress(KvAddress::kUdp, host.c_str(), queryPort),
        KvAddress(KvAddress::kTcpIp, host.c_str(), options ? options->mJoinPort : kDefaultGamePort),
        KvAddress(KvAddress::kTcpIp, host.c_str(), gIOruNetworkMgr->GetSecondGamePort()), target,
        LanBindAddress(mLanAnnouncerPort, target));
}

void KvGameInfoMgr::StopServerResponders() {
    mResponder.reset();
    if (mAnnouncer) {
        mAnnouncer->Close();
        mAnnouncer.reset();
    }
}

PlatInetAddress KvGameInfoMgr::GetResponderAddress() const {
    PlatInetAddress address;
    if (mResponder) {
        mResponder->GetLocalAddress().ToSockAddr(address);
    }
    return address;
}

// Copies the browser's new finds into the LAN list. The caller must have checked mBrowser. Entries
// the browser has dropped are not removed here.
void KvGameInfoMgr::TakeLanHosts() {
    if (!mBrowser->HasChanged()) {
        return;
    }
    mBrowser->ClearChanged();
    const KvMap<KvAddress, KvLanHost>& hosts = mBrowser->GetHosts();
    for (auto it = hosts.Begin(); it != KvMap<KvAddress, KvLanHost>::Iterator(); ++it) {
        const KvLanHost& found = it->mValue;
        const char* name = found.mAddresses[1].GetHostText();
        int32_t index = -1;
        if (!FindHostByName(false, KvString(name ? name : ""), index)) {
            AddLanHost(found.mName, found.mAddresses[0], found.mAddresses[1], found.mAddresses[2]);
        }
        // Runs for hosts that were already listed as well, since a refresh has marked them as
        // silent and they need a reply to count as responding again.
        if (mQuery) {
            mQuery->SendPing(found.mAddresses[0]);
        }
    }
}

void KvGameInfoMgr::Update() {
    KvManager::Update();
    // The client side takes precedence: while a query object exists, the responder and announcer
    // aren't updated.
    if (mQuery) {
        if (mBrowser && !mLanSearchOff) {
            mBrowser->Update();
            TakeLanHosts();
        }
        mQuery->Update();
    } else if (mResponder) {
        mResponder->Update();
        if (mAnnouncer) {
            mAnnouncer->Update();
        }
    }
}
void KvGameInfoMgr::Terminate() {
    // Both sides are stopped before the base class terminates, and the calls do no harm if neither
    // was started.
    StopClientQueries();
    StopServerResponders();
    KvManager::Terminate();
}

int32_t KvGameInfoMgr::RegisterHandlers() {
    // Client queries start again on a disconnect; OnGameStateChanging is the counterpart that
    // stops them.
    return RegisterHandler(kMsgID_Disconnect, this, &KvGameInfoMgr::HandleStartQueries, 0);
}

void KvGameInfoMgr::HandleStartQueries(KvGameMessage*) {
    StartClientQueries();
}

void KvGameInfoMgr::OnGameStateChanging(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvULong, kClassId_KvULong}, "KvGameInfoMgr::OnGameStateChanging")) {
        return;
    }
    // Parameter 0 is the new state and parameter 1 the old one, with the compared level in bits 16
    // to 23. A change from 0x00020000 to 0x00010000 gives 2 and 1, so both sides stop; from 1 to 1
    // nothing happens, even if other bits differ.
    const uint32_t newLevel2 = (message->GetParam(0)->GetULong() >> 16) & 0xFF;
    const uint32_t oldLevel2 = (message->GetParam(1)->GetULong() >> 16) & 0xFF;
    if (newLevel2 == 1 && oldLevel2 != 1) {
        StopClientQueries();
        StopServerResponders();
    }
}
