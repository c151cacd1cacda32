/*
 * Loads and saves a tree of companies by handing the unit elements to the SetupFile it owns, and
 * itself looks after only the version, file name and loaded flag.
 */
#include "data/files/toe_file.h"

#include "foundation/xml/xml_tag.h"

TOEFile::TOEFile() : mSetup(std::make_unique<SetupFile>()) {
    mVersionNumber = kCurrentVersion;
}

void TOEFile::Reset() {
    mSetup->Clear();
    mVersionNumber = kCurrentVersion;
    mFileName = KvFileName();
    mLoaded = 0;
}

void TOEFile::ReadRoot(const KvXMLTag& root) {
    for (const KvXMLTag* child = root.mFirstChild; child; child = child->mNextSibling) {
        if (child->mName.EqualsChars("VersionNumber")) {
            mVersionNumber = XMLDataFloat(child->mValue.mText);
            // The whole root is passed, so companies standing before the version are read too.
            // Returning here keeps a second version element from reading them again.
            mSetup->ReadUnits(root);
            return;
        }
    }
}

void TOEFile::WriteElements(KvXMLTag& root) const {
    // Always the version this writer produces, whatever was read.
    XMLDataAddText(root, "VersionNumber", XMLDataFormatF(kCurrentVersion));
    mSetup->WriteUnits(root);
}

bool TOEFile::CheckLoaded(int32_t fileId) {
    (void)fileId;
    mLoaded = 1;
    return true;
}
