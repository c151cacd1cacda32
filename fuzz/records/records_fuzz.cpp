// The records a peer sends and a save holds: the first byte chooses the player record, the game
// record or the organisation (a company), and whether a saved game is loading; the rest is its
// stored form. A record that reads is
// written, read into a fresh record and written again, and the two must match. Against the
// input the format is not symmetric: a record of another version stops reading after its base
// and is written in this version's layout.
#include <memory>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "state/records/game_records.h"
#include "state/records/mp_organisation.h"

namespace {

template <typename Record> void FzRoundTrip(const uint8_t* data, size_t size) {
    auto record = std::make_unique<Record>();
    KvBinaryReader in(data, size, "fuzz peer");
    record->Read(in);
    if (!in.Ok()) {
        return;
    }
    KvBinaryWriter out;
    record->Write(out);
    auto again = std::make_unique<Record>();
    KvBinaryReader back(out.Data(), out.Size(), "written record");
    again->Read(back);
    FzCheck(back.Ok() && back.AtEnd(), "a written record reads back whole");
    KvBinaryWriter outAgain;
    again->Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a record writes back to the same bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    // The version this build speaks, set afresh for every input.
    OruGameInfoEnvironment& environment = OruGameInfo::Environment();
    environment = OruGameInfoEnvironment{};
    environment.mVersionMajor = 1;
    environment.mVersionMinor = 2;
    environment.mVersionLetter = 'b';
    environment.mLoadingSavedGame = (data[0] / 3) % 2 != 0;
    switch (data[0] % 3) {
    case 0:
        FzRoundTrip<OruPlayerInfo>(data + 1, size - 1);
        break;
    case 1:
        FzRoundTrip<OruGameInfo>(data + 1, size - 1);
        break;
    default:
        FzRoundTrip<MPCompanyRecord>(data + 1, size - 1);
        break;
    }
    return 0;
}
