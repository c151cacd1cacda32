/*
 * Turns a message holding an inner id, a record class and a run of records into one packet body,
 * and turns such a body back into the inner message. Writing trusts the layout of the message it
 * is given, while reading checks the head, the id, the class and the count, in that order, before
 * it makes a record. A failed check logs a line and returns false, so a body is taken whole or not
 * at all. Handling then delivers the rebuilt message locally if the base class allows it.
 */
#include "net/game/batch_packet.h"

#include "data/data_sync.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_mgr.h"
#include "framework/objects/object_factory.h"
#include "net/library/control_packets.h"
#include "net/library/packet_dispatcher.h"

namespace {

// Every record's stream form takes at least a byte.
constexpr size_t kBatchMinRecordSize = 1;

uint16_t BatchHighestId() {
    return gKvGameMessageMgr ? gKvGameMessageMgr->GetMaxId() : OruMessageMgr::kGameMaxId;
}

// A null parameter or one of another class gives 0. ReadBody refuses a record class of 0.
uint16_t BatchUShortOf(const KvGameMessage& message, int32_t index) {
    // Anything else in its place would send the getter's fill pattern as an id.
    const KvObject* param = message.GetParam(index);
    return param && param->GetTypedClassId() == kClassId_KvUShort ? param->GetUShort() : uint16_t{0};
}

} // namespace

OruBatchPacket::OruBatchPacket() : KvGamePacket(kPacketType_Batch) {}

OruBatchPacket::OruBatchPacket(uint8_t kind, KvCommBuffer* content) : KvGamePacket(kind, content) {
    ReadFramedBody(content);
}

std::unique_ptr<KvPacket> OruBatchPacket::Clone() const {
    return std::make_unique<OruBatchPacket>(*this);
}

void OruBatchPacket::Handle(KvPacketDispatcher*) {
    if (MayDeliver("OruBatchPacket")) {
        DeliverLocally();
    }
}

void OruBatchPacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_Batch, &KvStreamPacketFactory<OruBatchPacket>);
}

void OruBatchPacket::WriteBody(KvBinaryWriter& out) const {
    // A packet without a message writes an empty body, which is too short for the head that
    // ReadBody needs.
    if (!mMessage) {
        return;
    }
    const int32_t count = mMessage->GetParamCount();
    out.WriteU16(BatchUShortOf(*mMessage, 0));
    out.WriteU16(BatchUShortOf(*mMessage, 1));
    mMessage->WriteTime(out);
    // The first two parameters are already in the head. An envelope of 5 parameters writes a count
    // of 3, then parameters 2 to 4.
    out.WriteI32(count > 2 ? count - 2 : 0);
    for (int32_t i = 2; i < count; ++i) {
        mMessage->WriteParam(i, out);
    }
}

bool OruBatchPacket::ReadBody(KvBinaryReader& in) {
    const uint16_t id = in.ReadU16();
    const uint16_t classId = in.ReadU16();
    // The message is made before its id is checked because the time is read straight into it.
    mMessage = KvGameMessage::Create(id);
    mMessage->ReadTime(in);
    const int32_t count = in.ReadI32();
    if (in.Failed()) {
        KvLog("OruBatchPacket: the body of ", in.Size(), " bytes ends before its head, dropped");
        return false;
    }
    if (id > BatchHighestId()) {
        KvLog("OruBatchPacket: message id ", id, " is above the highest, ", BatchHighestId(), ", dropped");
        return false;
    }
    const uint16_t expected = OruSynchRecordClass(id);
    // The test for 0 matters: without it a body naming class 0 would match a message that takes no
    // records.
    if (expected == 0 || classId != expected) {
        KvLog("OruBatchPacket: records of class ", classId, " for message ", id, ", which takes class ",
              expected, ", dropped");
        return false;
    }
    // A count of 0 or less skips this check and the loop, giving a message without parameters.
    // Cast to unsigned, -5 would become a huge count.
    if (count > 0 && !in.CheckCount(static_cast<uint64_t>(count), kBatchMinRecordSize,
                                    static_cast<uint64_t>(KvGameMessage::kMaxParams))) {
        KvLog("OruBatchPacket: ", count, " records of class ", classId, " in ", in.Remaining(),
              " bytes, at most ", KvGameMessage::kMaxParams, ", dropped");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        KvObject* record = gKvObjectFactory ? gKvObjectFactory->Create(classId) : nullptr;
        if (!record) {
            KvLog("OruBatchPacket: no record of class ", classId, " can be made, dropped");
            return false;
        }
        record->Read(in);
        // This record is not yet in the message, so its reference is released here. Records read
        // earlier stay with the message.
        if (in.Failed()) {
            record->RemoveRef();
            KvLog("OruBatchPacket: record ", i, " of ", count, " of class ", classId,
                  " ends past the body of ", in.Size(), " bytes, dropped");
            return false;
        }
        mMessage->AddParam(record);
    }
    // When the body does not fill the reader, bytes after the last record are left unread and
    // accepted.
    if (BodyFillsReader() && !in.AtEnd()) {
        KvLog("OruBatchPacket: ", in.Remaining(), " bytes after the records of a body of ", in.Size(),
              " bytes, dropped");
        return false;
    }
    return true;
}
