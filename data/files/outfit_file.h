#pragma once

#include <cstdint>

#include "data/files/xml_data_file.h"
#include "foundation/containers/array.h"

// An outfit players can choose (".off", root "OutfitFile"): its tokens and its kit files. It
// streams only the frame's fields.
class OutfitFile : public XMLDataFile {
public:
    OutfitFile() = default;

    void Reset() override;

    // As written in the file: capitals stay.
    KvArray<KvString> mKitFileNames{1};
    KvString mNameToken;
    KvString mDescriptionToken;

protected:
    const char* GetRootName() const override { return "OutfitFile"; }
    const char* GetLogPrefix() const override { return "OutfitFile: "; }
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;
};
