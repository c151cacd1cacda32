#pragma once

#include <cstdint>

#include "foundation/files/file_name.h"
#include "foundation/memory/object.h"
#include "foundation/strings/string.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvXMLDocument;
class KvXMLTag;

// Class ids of the data records that travel in saves and messages. Part of those formats.
inline constexpr uint16_t kClassId_GunFile = 141;
inline constexpr uint16_t kClassId_HandHeldItemFile = 142;
inline constexpr uint16_t kClassId_ActorFile = 143;
inline constexpr uint16_t kClassId_ProjectileFile = 144;
inline constexpr uint16_t kClassId_VehicleFile = 145;
inline constexpr uint16_t kClassId_CombatModelFile = 150;
inline constexpr uint16_t kClassId_MissionFile = 151;
inline constexpr uint16_t kClassId_GameTypeFile = 165;

// Base of every XML data file record. Load and Save run one fixed frame (open through the file
// registry, parse, check the root, hand each child of the root to the record; Save replaces the
// file whole) and report every failure as one log line with the record's prefix and a false
// result; nothing is thrown.
// The binary form (Read, Write, GetStreamSize) is what saves and the network carry.
class XMLDataFile : public KvObject {
public:
    XMLDataFile() = default;
    ~XMLDataFile() override = default;

    uint16_t GetClassId() const override { return 0; }
    // Version number, then the file name in its string form.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    virtual bool Load(int32_t fileId);
    virtual bool Save(int32_t fileId);
    virtual void Reset() = 0;
    // Exactly the bytes Write produces.
    virtual uint32_t GetStreamSize() const;

    // Used only by the mission, TOE and game-type files; never streamed.
    uint8_t mLoaded = 0;
    float mVersionNumber = 1.0f;
    // The bare name the owner found the record under; load, save and reset leave it alone, except
    // that the TOE's and the environment's reset empty it.
    KvFileName mFileName;

protected:
    virtual const char* GetRootName() const = 0;
    // "GunFile: " and the like.
    virtual const char* GetLogPrefix() const = 0;
    virtual const char* GetOpenFailText() const { return "Could not open file "; }
    // The parse ends at the first element of this name, unread (null: read the whole file).
    virtual const char* GetStopTag() const { return nullptr; }
    // The checked root; hands each child to ReadElement unless the record walks it itself.
    virtual void ReadRoot(const KvXMLTag& root);
    // One child of the root, in document order; unknown names are ignored.
    virtual void ReadElement(const KvXMLTag& element) = 0;
    virtual void WriteElements(KvXMLTag& root) const = 0;
    // The player's own settings, saved again and again mostly as they were: Save leaves the file
    // alone when it already holds the same bytes.
    virtual bool IsSettingsFile() const { return false; }
    // Runs after the walk; logs its own line and answers false to refuse the record.
    virtual bool CheckLoaded(int32_t fileId) {
        (void)fileId;
        return true;
    }
    // The registry's path of the file as this machine spells it, for log lines.
    static KvString GetFilePath(int32_t fileId);
};

// Writes the document in place of the registry's file `fileId`, whole or not at all (a full disk
// or a killed process leaves the old file), and logs a failure after the prefix. A settings file
// that already holds the document's bytes is left as it is.
bool XMLDataWriteDocument(int32_t fileId, const KvXMLDocument& document, const char* logPrefix,
                          bool settings = false);

// Conversions of element and attribute text. Numbers take the longest valid decimal prefix
// after leading white space; anything else gives 0.
float XMLDataFloat(const KvString& text);
int32_t XMLDataInt(const KvString& text);
// Integer form: any non-zero number is true.
bool XMLDataFlagInt(const KvString& text);
// Word form: exactly "TRUE".
bool XMLDataFlagWord(const KvString& text);
// Exactly "1".
bool XMLDataFlagOne(const KvString& text);

// Number texts as the files write them.
KvString XMLDataFormatF(float value); // "%f"
KvString XMLDataFormatG(float value); // "%g"
KvString XMLDataFormatD(int32_t value);
KvString XMLDataFormatU(uint32_t value);

// Appends a child element holding the text (an unallocated text gives an empty element).
KvXMLTag* XMLDataAddText(KvXMLTag& parent, const char* name, const KvString& text);
KvXMLTag* XMLDataAddElement(KvXMLTag& parent, const char* name);

// The strings' share of a stream size: the length word and the buffer.
inline uint32_t XMLDataStringSize(const KvString& s) {
    return 4 + s.Capacity();
}
