#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"
#include "foundation/xml/guid.h"

// The framework part of the game constants record: the title, the application GUID and the
// engine-wide values. Filled once by its constructor and never written afterwards.
class KvConstants {
public:
    KvConstants(const char* title, const KvGUID& applicationGuid);
    virtual ~KvConstants();
    KvConstants(const KvConstants&) = delete;
    KvConstants& operator=(const KvConstants&) = delete;

    KvString mTitle;
    KvString mTitleCopy;
    KvGUID mApplicationGuid;
    KvString mScreenShotPrefix{"ScreenShot"};
    uint8_t mFlags[2] = {0, 1};
    int32_t mIntegers[3] = {0, 1, 0};
    float mFloats[4] = {1.0f, -1.0f, 2.0f, 0.5f};
    float mFullTurn = 6.283185307178f;
    float mLargestFloat = 3.4028235e38f;
    float mSixty = 60.0f;
    float mSecondsPerTick = 1.0f / 60.0f;
    float mUpDirection[3] = {0.0f, 0.0f, 1.0f};
    float mSecondAxis[3] = {1.0f, 0.0f, 0.0f};
    float mThirdAxis[3] = {0.0f, -1.0f, 0.0f};
};

// The game's fixed names and tuning numbers read by the simulation, the game objects, the AI and
// the animation. Values are numbered from 1 as their readers know them; all are floats except
// number 79, an integer.
class OruConstants : public KvConstants {
public:
    static constexpr int32_t kValueCount = 101;
    static constexpr int32_t kIntegerValueNumber = 79;

    // Builds the record with the game's GUID and makes it the constants of both layers until it
    // is destroyed. The caller (the game manager) owns it.
    static std::unique_ptr<OruConstants> Create(const char* title);

    explicit OruConstants(const char* title);
    ~OruConstants() override;

    // Value `number` (1 to 101); 0 for the integer value and for numbers outside the table.
    float GetFloat(int32_t number) const;
    // The integer value 79; 0 for any other number.
    int32_t GetInteger(int32_t number) const;

    int32_t mNoId = -1;
    KvString mAlphaTeamName{"_Alpha"};
    KvString mBravoTeamName{"_Bravo"};
    KvString mCharlieTeamName{"_Charlie"};
    KvString mSupportTeam1Name{"Support Team 1"};
    KvString mSupportTeam2Name{"Support Team 2"};
    KvString mSupportTeam3Name{"Support Team 3"};
    KvString mCompanyName{"_Company"};
    KvString mPlatoonName{"_Platoon"};
    KvString mCheckpointFileName{"checkpoint.sav"};

private:
    // Index number - 1; the slot of the integer value holds 0.
    float mValues[kValueCount];
    int32_t mIntegerValue = 5;
};

// {E558B098-92AA-4DE1-BF34-39CFB6276B53}
extern const KvGUID kOruApplicationGuid;

// The current constants record of each layer, or null when none exists.
KvConstants* GetKvConstants();
OruConstants* GetOruConstants();
