#pragma once

#include <cstdint>

#include "data/files/xml_data_file.h"
#include "foundation/containers/array.h"

// One soldier (".atr", root "ActorFile"): his shown name, model and levels of detail, face,
// skills, armour, attachments, scale, voice and starting kit. Loaded on the first request for its
// name; a campaign's persistent actors overwrite the skills with their current ones.
class ActorFile : public XMLDataFile {
public:
    // "ModelName", "LOD2", "LOD3", "LOD4".
    static constexpr int32_t kMaxModelNames = 4;

    ActorFile();
    static KvObject* Create() { return new ActorFile(); }

    uint16_t GetClassId() const override { return kClassId_ActorFile; }
    // ArmorLevel stays out of the binary form; Read does not reset first.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void Reset() override;
    uint32_t GetStreamSize() const override;

    // A name beginning with "@" becomes the string manager's text of that key, once the string
    // manager is initialised; any other name stays.
    void LocaliseName();

    // Copies of the attachment names; empty where the description names none.
    KvString GetLeftThighAttachment() const { return KvString(mLeftThighAttachment); }
    KvString GetRightThighAttachment() const { return KvString(mRightThighAttachment); }
    KvString GetSpineLowAttachment() const { return KvString(mSpineLowAttachment); }
    KvString GetSpineMidAttachment() const { return KvString(mSpineMidAttachment); }
    KvString GetHeadAttachment() const { return KvString(mHeadAttachment); }
    KvString GetNeckAttachment() const { return KvString(mNeckAttachment); }

    KvString mModelFace;
    KvString mBlinkFaceName;
    KvString mActorName;
    KvString mKitPath;
    KvArray<KvString> mModelNames{1};
    int32_t mWeapon = 1;
    int32_t mStamina = 1;
    int32_t mStealth = 1;
    int32_t mLeadership = 1;
    uint8_t mReserved = 0;
    int32_t mArmorLevel = 0;
    KvString mLeftThighAttachment;
    KvString mRightThighAttachment;
    KvString mSpineLowAttachment;
    KvString mSpineMidAttachment;
    KvString mHeadAttachment;
    KvString mNeckAttachment;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    float mScaleZ = 1.0f;
    int32_t mVoiceType = 1;

protected:
    const char* GetRootName() const override { return "ActorFile"; }
    const char* GetLogPrefix() const override { return "ActorFile: "; }
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;

private:
    // The element read last decides the count, so the levels must come in order to all count.
    void SetModelName(int32_t index, const KvString& name);
};
