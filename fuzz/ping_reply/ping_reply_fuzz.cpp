// A datagram on the server query's port: a server's reply to a ping (or a ping, for the
// responder). A reply that reads with a record is written again, read and written once more,
// and the two writings must match. Against the input it is not symmetric: the flag is kept as 0
// or 1, and a record of another version stops reading after its base and is written in this
// version's layout.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "net/server_query.h"

namespace {

// The game id of the seeds.
constexpr uint8_t kFzPingGameId = 7;

std::vector<uint8_t> FzPingRewrite(const KvGameInfoReply& reply) {
    return KvWriteGameInfoReply(reply.mGameId, reply.mVersion, reply.mLowestVersion, reply.mTime,
                                *reply.mInfo);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    uint32_t time = 0;
    if (KvReadPing(data, size, time)) {
        FzCheck(KvWritePing(time) == std::vector<uint8_t>(data, data + size), "a ping writes back the same");
    }
    KvGameInfoReply reply;
    if (!KvReadGameInfoReply(data, size, "fuzz peer", kFzPingGameId, reply) || !reply.mInfo) {
        return 0;
    }
    const std::vector<uint8_t> first = FzPingRewrite(reply);
    KvGameInfoReply again;
    FzCheck(KvReadGameInfoReply(first.data(), first.size(), "written reply", kFzPingGameId, again) &&
                again.mInfo,
            "a written reply reads back");
    FzCheck(FzPingRewrite(again) == first, "a reply writes back the same");
    return 0;
}
