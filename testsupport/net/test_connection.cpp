/*
 * Runs the shared connection rules over state records held in the object, with an end point that
 * stores packets in place of sending them. Start installs that end point, Update applies the
 * time-outs, and SetState goes through the base's ChangeState, while ForceState writes a record
 * directly. Find picks the record for all of them but Update.
 */
#include "testsupport/net/test_connection.h"

#include "net/library/comm_buffer.h"
#include "net/library/packet.h"

namespace {

std::vector<int8_t> IdsOf(const KvClientIdSet& ids) {
    std::vector<int8_t> out;
    for (int8_t id : ids) {
        out.push_back(id);
    }
    return out;
}

} // namespace

std::unique_ptr<KvEndPoint> TsRecordingEndPoint::Create(const KvTcpIpProtocol& host) {
    return std::make_unique<TsRecordingEndPoint>(host);
}

void TsRecordingEndPoint::Note(const KvPacket* packet, std::vector<int8_t> ids, bool unreliable) {
    KvCommBuffer out;
    std::vector<uint8_t> bytes;
    // A null packet or a failed write is still noted, with no bytes, so the count of sends stays
    // right.
    if (packet && packet->Write(out)) {
        bytes.assign(out.Data(), out.Data() + out.Length());
    }
    mSent.push_back({std::move(bytes), std::move(ids), unreliable});
}

bool TsRecordingEndPoint::Send(const KvPacket* packet, int8_t id) {
    Note(packet, {id}, false);
    return true;
}

bool TsRecordingEndPoint::SendToSet(const KvPacket* packet, const KvClientIdSet& ids) {
    Note(packet, IdsOf(ids), false);
    return true;
}

bool TsRecordingEndPoint::SendToSetUnreliable(const KvPacket* packet, const KvClientIdSet& ids) {
    Note(packet, IdsOf(ids), true);
    return true;
}

std::unique_ptr<KvUserConnection> TsTestConnection::CreateServer(const char*, uint8_t) {
    return std::make_unique<TsTestConnection>(Side::kServer);
}

void TsTestConnection::RegisterEndPointFactories() {
    // The factory's first value must match the one Start uses for the same side: 2 for a server, 3
    // for a client.
    AddEndPointFactory(mSide == Side::kServer ? 2 : 3, 0, &TsRecordingEndPoint::Create, 0, 0);
}

void TsTestConnection::Start() {
    KvUserConnection::Start();
    // Steps in only if the base's start left no end point; with no factory registered, none is
    // installed.
    if (!GetEndPoint() && GetEndPointFactoryCount() > 0) {
        SwitchEndPoint(
            {mSide == Side::kServer ? uint8_t{2} : uint8_t{3}, 0, &TsRecordingEndPoint::Create, 0, 0});
    }
}

void TsTestConnection::Update() {
    KvUserConnection::Update();
    if (mSide == Side::kClient) {
        CheckTimeOut(mSide, -1, mClientState);
        return;
    }
    // Only slots 1 to 35 can time out, though the array has 64 records; slot 0 and slots 36 to 63
    // are left alone.
    for (int8_t slot = 1; slot <= 35; ++slot) {
        CheckTimeOut(mSide, slot, mSlotStates[static_cast<size_t>(slot)]);
    }
}

KvUserConnection::ConnectState* TsTestConnection::Find(int8_t slot) {
    if (mSide == Side::kClient) {
        // A client has a single record, so every slot number, even -1, leads to it.
        return &mClientState;
    }
    return slot >= 0 && slot < 64 ? &mSlotStates[static_cast<size_t>(slot)] : nullptr;
}

const KvUserConnection::ConnectState* TsTestConnection::Find(int8_t slot) const {
    return const_cast<TsTestConnection*>(this)->Find(slot);
}

float TsTestConnection::GetStateTime(int8_t slot) const {
    const ConnectState* record = Find(slot);
    // Converts milliseconds to seconds: 2500 gives 2.5. A slot without a record gives 0.
    return record ? static_cast<float>(record->mSinceMs) * 0.001f : 0.0f;
}

uint16_t TsTestConnection::GetState(int8_t slot) const {
    const ConnectState* record = Find(slot);
    return record ? record->mState : kUserConnectState_Unconnected;
}

void TsTestConnection::SetState(int8_t slot, uint16_t state, KvObject*) {
    ConnectState* record = Find(slot);
    // The reset happens only if ChangeState accepted the closing; it writes the state directly, so
    // it is not a second change under the rules.
    if (record && ChangeState(mSide, slot, *record, state) && state == kUserConnectState_Closed) {
        record->mState = kUserConnectState_Unconnected;
    }
}

void TsTestConnection::ForceState(int8_t slot, uint16_t state) {
    if (ConnectState* record = Find(slot)) {
        *record = ConnectState{state, NowMs(), false};
    }
}

TsRecordingEndPoint* TsTestConnection::GetRecordingEndPoint() const {
    return dynamic_cast<TsRecordingEndPoint*>(GetEndPoint());
}
