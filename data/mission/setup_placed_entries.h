#pragma once

#include <cstdint>
#include <memory>

#include "data/mission/setup_entries.h"

// Sound settings of one room of the map.
class SetupFileRoomEntry : public SetupObjectEntry {
public:
    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;
    // Rooms at the map's own settings are not written.
    bool IsWritten() const { return mEnvTag != 0 || mCold; }
    void WriteAttributes(KvXMLTag& element) const;

    int32_t mRoom = 0;
    int32_t mEnvTag = 19;
    uint8_t mCold = 0;
};

// The state of a named door of the map.
class SetupFileDoorEntry : public SetupObjectEntry {
public:
    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;
    void WriteAttributes(KvXMLTag& element) const;

    KvString mDoor;
    uint8_t mLocked = 0;
    uint8_t mBarred = 0;
};

// A placed object: a stationary gun or a manipulatable object, by its file's extension.
class SetupFileObjectEntry : public SetupObjectEntry {
public:
    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;
    void WriteAttributes(KvXMLTag& element) const;

    KvFileName mFile;
    KvFileName mSecondaryFile;
    KvVector3 mPos;
    int32_t mLvl = 0;
    float mFacing = 0.0f;
    float mHeight = 0.01f;
    float mTime = 0.0f;
    KvFileName mMotion;
    uint8_t mRemovable = 0;
    uint8_t mGrounded = 1;
    int32_t mObjectKind = 0;
};

class SetupFileEffectEntry : public SetupObjectEntry {
public:
    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;
    void WriteAttributes(KvXMLTag& element) const;

    KvString mType;
    KvVector3 mPos;
    int32_t mLvl = 0;
    float mFacing = 0.0f;
    float mHeight = 0.01f;
    int32_t mRoom = 0;
    uint8_t mStartup = 0;
    uint8_t mGrounded = 0;
};

// A box with a priority and a platoon.
class SetupFileStationEntry : public SetupObjectEntry {
public:
    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;
    void WriteAttributes(KvXMLTag& element) const;

    KvVector3 mPos0;
    KvVector3 mPos1;
    int32_t mLvl = 0;
    uint8_t mInterior = 0;
    int32_t mPriority = 1;
    int32_t mPlatoon = 0;
};

// An editor's note.
class SetupFileNoteEntry : public SetupObjectEntry {
public:
    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;
    void WriteAttributes(KvXMLTag& element) const;

    KvString mText;
    uint8_t mHasPosition = 0;
    KvVector3 mPos;
    int32_t mLvl = 0;
};
