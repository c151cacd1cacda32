/*
 * Turns objects into text that can be compared for equality, with strings and messages described
 * by their values and other classes by their written bytes. Messages recurse through their
 * parameters. The factory class swaps the global factory pointer for its own while it lives.
 */
#include "fuzz/fuzz_values.h"

#include <cstdio>
#include <cstring>

#include "foundation/memory/class_ids.h"
#include "foundation/memory/object.h"
#include "foundation/streams/binary_writer.h"
#include "framework/framework_ids.h"
#include "framework/messages/game_message.h"

std::string FzDescribeValue(const KvObject* object) {
    if (!object) {
        return "null";
    }
    const uint16_t classId = object->GetClassId();
    std::string text = std::to_string(classId) + ":";
    if (classId == kClassId_KvStr) {
        const char* chars = object->GetStr();
        // A stored empty string clears a pooled one and leaves its buffer, so empty and
        // unallocated are the same value here.
        return text + "\"" + std::string(chars ? chars : "") + "\"";
    }
    if (classId == kClassId_KvGameMessage) {
        const auto* message = static_cast<const KvGameMessage*>(object);
        const float time = message->GetTime();
        uint32_t timeBits = 0;
        // Copying the bits makes the comparison exact: 1.0 prints as 1065353216, and 0.0 and -0.0
        // stay different.
        std::memcpy(&timeBits, &time, sizeof timeBits);
        text += "message " + std::to_string(message->GetId()) + " t" + std::to_string(timeBits) + " r" +
                std::to_string(message->GetRecipients()) + " (";
        for (int32_t i = 0; i < message->GetParamCount(); ++i) {
            // A null parameter still adds "null,", so the positions of the others remain visible.
            text += FzDescribeValue(message->GetParam(i)) + ",";
        }
        return text + ")";
    }
    KvBinaryWriter body;
    object->Write(body);
    for (uint8_t byte : body.Bytes()) {
        char hex[3];
        // Two padded digits and the terminator fill the three characters; byte 10 gives "0a".
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

FzObjectFactory::FzObjectFactory() : mOld(gKvObjectFactory) {
    mFactory.Initialize();
    mFactory.Register(kClassId_KvGameMessage, &KvGameMessage::CreateObject);
    gKvObjectFactory = &mFactory;
}

FzObjectFactory::~FzObjectFactory() {
    // Nested factories must end in reverse order, or the global pointer is left on a destroyed
    // one.
    gKvObjectFactory = mOld;
}
