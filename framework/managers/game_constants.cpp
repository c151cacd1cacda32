/*
 * Builds the constants record and answers numbered lookups in it. Create publishes one object in
 * two slots, one for each layer, and each destructor clears its own layer's slot, so the getters
 * return null once the current record is gone. Constructing a record directly publishes nothing.
 */
#include "framework/managers/game_constants.h"

#include "foundation/maths/maths.h"

namespace {

KvConstants* gKvConstants = nullptr;
OruConstants* gOruConstants = nullptr;

} // namespace

const KvGUID kOruApplicationGuid = {
    0xE558B098, 0x92AA, 0x4DE1, {0xBF, 0x34, 0x39, 0xCF, 0xB6, 0x27, 0x6B, 0x53}};

KvConstants* GetKvConstants() {
    return gKvConstants;
}

OruConstants* GetOruConstants() {
    return gOruConstants;
}

KvConstants::KvConstants(const char* title, const KvGUID& applicationGuid)
    : mTitle(title), mTitleCopy(title), mApplicationGuid(applicationGuid) {}

KvConstants::~KvConstants() {
    // A record that was replaced by a later Create, or never published, must leave the current
    // one's slot alone.
    if (gKvConstants == this) {
        gKvConstants = nullptr;
    }
}

OruConstants::OruConstants(const char* title) : KvConstants(title, kOruApplicationGuid) {
    // clang-format off
    const float values[kValueCount] = {
        // 1
        0.3f, kPi * 90.0f * (1.0f / 180.0f), 1.8f, 1.0f, 0.05f, 6.0f, 0.1f, 4.0f, 0.1f, 60.0f,
        // 11
        40.0f, 75.0f, 20.0f, 3.0f, 30.0f, 0.0f, 0.7f, 0.9f, 1.0f, 0.5f,
        // 21
        60.0f, 40.0f, 6.0f, 10.0f, 5.0f, 3.0f, 0.5f, 0.9f, 1.0f, 1.1f,
        // 31
        1.2f, 0.75f, 1.0f, 0.8f, 0.5f, 0.3f, 1.0f, 8.0f, 0.2f, 3.0f,
        // 41
        1500.0f, 1.0f, 0.75f, 3.0f, 2.0f, 1.75f, 1.5f, 2.0f, 0.00066667f /* 1 / 1500 */, 1.6f,
        // 51
        1.25f, 1.1f, 1.0f, 1.0f, 10.0f, 0.15f, 0.05f, 0.2f, 0.9f, 0.25f,
        // 61
        0.02f, 0.25f, 0.75f, 7.5f, 100.0f, 0.15f, 0.05f, 50.0f, 100.0f, 0.15f,
        // 71
        0.05f, 50.0f, 100.0f, 0.15f, 0.05f, 2.0f, 4.0f, 0.5f, 0.0f /* the integer value */, 4.0f,
        // 81
        12.0f, 1.0f, 2.0f, 0.4f, 2.25f, kPi * 0.5f, kPi * 0.25f, 0.95f, 0.35f, 5.0f,
        // 91
        0.0f, 0.0f, -9.8f, 25.0f, 10.0f, 2.0f, 4.0f, 0.025f, 1.0f, 0.8f,
        // 101
        1.0f,
    };
    // clang-format on
    for (int32_t i = 0; i < kValueCount; ++i) {
        // The numbers count from 1 and the array from 0: value 93, which is -9.8, lies in
        // mValues[92].
        mValues[i] = values[i];
    }
}

OruConstants::~OruConstants() {
    if (gOruConstants == this) {
        gOruConstants = nullptr;
    }
}

std::unique_ptr<OruConstants> OruConstants::Create(const char* title) {
    // Both slots only borrow the object; letting the returned pointer go destroys the record and
    // empties them.
    auto constants = std::make_unique<OruConstants>(title);
    gOruConstants = constants.get();
    gKvConstants = constants.get();
    return constants;
}

float OruConstants::GetFloat(int32_t number) const {
    // The range test comes before the index, since 0 would read mValues[-1] and 102 would read
    // mValues[101], past the last slot, 100.
    if (number < 1 || number > kValueCount || number == kIntegerValueNumber) {
        return 0.0f;
    }
    return mValues[number - 1];
}

int32_t OruConstants::GetInteger(int32_t number) const {
    return number == kIntegerValueNumber ? mIntegerValue : 0;
}
