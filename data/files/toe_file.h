#pragma once

#include <memory>

#include "data/files/xml_data_file.h"
#include "data/mission/setup_file.h"

// A table of organisation and equipment (root "TOEFile"): companies with everything below them,
// in a mission's unit form but standing directly under the root. Streams only the frame's fields.
class TOEFile : public XMLDataFile {
public:
    static constexpr float kCurrentVersion = 2.0f;

    TOEFile();

    // Also empties the file name and clears the loaded flag.
    void Reset() override;

    // Only the units are used.
    std::unique_ptr<SetupFile> mSetup;

protected:
    const char* GetRootName() const override { return "TOEFile"; }
    const char* GetLogPrefix() const override { return "TOEFile: "; }
    const char* GetOpenFailText() const override { return "Could not find/parse "; }
    // The companies are read only once a "VersionNumber" is met, wherever they stand.
    void ReadRoot(const KvXMLTag& root) override;
    void ReadElement(const KvXMLTag& element) override { (void)element; }
    void WriteElements(KvXMLTag& root) const override;
    bool CheckLoaded(int32_t fileId) override;
};
