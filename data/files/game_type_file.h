#pragma once

#include <cstdint>
#include <memory>

#include "data/files/xml_data_file.h"
#include "data/mission/script_data.h"
#include "foundation/strings/wide_string.h"

// One kind of multiplayer game (".gtf", root "GameTypeFile"): its name, the lobby configuration
// that offers it, the kinds of zone a mission must have for it, and the script it brings along.
class GameTypeFile : public XMLDataFile {
public:
    GameTypeFile() : mScript(std::make_unique<ScriptData>()) {}

    static KvObject* Create() { return new GameTypeFile(); }
    uint16_t GetClassId() const override { return kClassId_GameTypeFile; }

    // Clears the loaded flag before the frame runs and sets it when the load succeeds.
    bool Load(int32_t fileId) override;
    // The fields to their defaults and the script emptied; the file name and loaded flag stay.
    void Reset() override;
    // The scalars and HasDependencies; Insertion and the script do not travel.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    uint32_t GetStreamSize() const override;

    // The string table's text when there is a NameId, else the Name.
    KvWString GetName() const;
    // The string table's text when there is a CommentId, else the Comment.
    KvWString GetComment() const;

    KvString mName{""};
    int32_t mNameId = -1;
    KvString mComment{""};
    int32_t mCommentId = -1;
    int32_t mLobbyCfg = 1;
    int32_t mMaxNumberSinglePlayerMembers = 3;
    int32_t mInsertion = 0;
    uint8_t mPoints = 0;
    uint8_t mBases = 0;
    uint8_t mCentralArea = 0;
    uint8_t mRecon = 0;
    // The script names setup entries a mission must have; doors do not count.
    uint8_t HasDependencies = 0;
    std::unique_ptr<ScriptData> mScript;

protected:
    const char* GetRootName() const override { return "GameTypeFile"; }
    const char* GetLogPrefix() const override { return "GameTypeFile: "; }
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;
    bool CheckLoaded(int32_t fileId) override;
};
