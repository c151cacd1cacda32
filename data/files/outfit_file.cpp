/*
 * Carries an outfit between its XML children and its fields, reading the children in whatever
 * order the file has them and writing them in one fixed order with the kit files last.
 */
#include "data/files/outfit_file.h"

#include "foundation/xml/xml_tag.h"

void OutfitFile::Reset() {
    mVersionNumber = 1.0f;
    mNameToken = "";
    mDescriptionToken = "";
    mKitFileNames.SetSize(0);
}

void OutfitFile::ReadElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    const KvString& text = element.mValue.mText;
    if (name.EqualsChars("VersionNumber")) {
        mVersionNumber = XMLDataFloat(text);
    } else if (name.EqualsChars("NameToken")) {
        mNameToken = text;
    } else if (name.EqualsChars("DescriptionToken")) {
        mDescriptionToken = text;
    } else if (name.EqualsChars("KitFileName")) {
        // Each KitFileName adds to the list, whereas a repeated token replaces the earlier one.
        mKitFileNames.Add(text);
    }
}

void OutfitFile::WriteElements(KvXMLTag& root) const {
    XMLDataAddText(root, "VersionNumber", XMLDataFormatF(mVersionNumber));
    XMLDataAddText(root, "NameToken", mNameToken);
    XMLDataAddText(root, "DescriptionToken", mDescriptionToken);
    for (const KvString& kit : mKitFileNames) {
        XMLDataAddText(root, "KitFileName", kit);
    }
}
