#pragma once

#include <cstdint>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/object_factory.h"

// The class factory decoding needs, made once for the whole benchmark process.
inline void NetBenchFactory() {
    static KvObjectFactory factory;
    if (!gKvObjectFactory) {
        factory.Initialize();
        gKvObjectFactory = &factory;
    }
}

// A soldier's state as the simulation sends it: a soldier of a few hundred objects in, in a room
// a few hundred units across, standing at height `z`.
inline KvGameMessage* NetBenchHumanState(float z) {
    KvGameMessage* m = KvGameMessage::Create(kMsgID_HumanState);
    m->SetTime(812.25f);
    m->AddLong(417);
    m->AddBool(true);
    m->AddFloat3(120.5f, -33.25f, z);
    m->AddFloat3(2.5f, 0.75f, 0.0f);
    m->AddFloat(1.25f);
    m->AddFloat(-0.2f);
    m->AddUShort(0x0011);
    m->AddUChar(2);
    m->AddChar(1);
    m->AddFloat(1.4f);
    m->AddUShort(3);
    m->AddUChar(0);
    return m;
}
