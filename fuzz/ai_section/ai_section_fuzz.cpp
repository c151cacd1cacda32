// The AI manager's part of a saved game (the company count and the company trees, with their
// vehicle AIs' waypoints and their behaviour chains), read into a fresh manager whose pools and class factory
// creators are in place. A section that reads is written, read into another manager and written again, and
// the two must match; one that does not read leaves the registry empty.
#include "ai/core/oru_ai_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvGameMessageMgr messages;
    KvGameMessageMgr* previousMessages = gKvGameMessageMgr;
    gKvGameMessageMgr = &messages;
    KvObjectFactory factory;
    gKvObjectFactory = &factory;
    factory.Initialize();
    {
        OruAIMgr ai;
        gOruAIMgr = &ai;
        FzCheck(ai.Initialize() == 0, "the AI manager initialises");
        KvBinaryReader in(data, size, "fuzz.sav");
        ai.Read(in);
        if (!in.Ok()) {
            FzCheck(ai.GetCompanyCount() == 0, "a section that does not read builds no tree");
        } else {
            KvBinaryWriter out;
            ai.Write(out);
            OruAIMgr again;
            KvBinaryReader back(out.Data(), out.Size(), "written.sav");
            again.Read(back);
            FzCheck(back.Ok() && back.AtEnd(), "a written AI section reads back whole");
            KvBinaryWriter outAgain;
            again.Write(outAgain);
            FzCheck(outAgain.Bytes() == out.Bytes(), "an AI section writes back to the same bytes");
        }
        gOruAIMgr = nullptr;
    }
    gKvObjectFactory = nullptr;
    gKvGameMessageMgr = previousMessages;
    return 0;
}
