/*
 * Turns the child elements of an environment document into fields and back. Reset supplies the
 * value for whatever the document leaves out, and ReadElement then overwrites one field, or the
 * fog group, per element it recognises. WriteElements produces the children in a fixed order and
 * leaves out the skybox and night elements when their flags are clear, which loads back as the
 * same state.
 */
#include "data/files/environment_file.h"

#include "foundation/xml/xml_tag.h"

// These values must agree with the member initialisers in the header and with what WriteElements
// omits: a left-out Night or SkyboxFileName loads as whatever is set here.
void EnvironmentFile::Reset() {
    mVersionNumber = 1.0f;
    mFileName = KvFileName();
    mMapFileName = KvFileName();
    mHasSkybox = 0;
    mSkyboxFileName = KvFileName();
    mFarPlane = 100.0f;
    mFog = 1;
    mFogRed = 128;
    mFogGreen = 128;
    mFogBlue = 128;
    mFogNear = 80.0f;
    mFogFar = 100.0f;
    mLayerRange = 90.0f;
    mLayerHeight = 20.0f;
    mMaxSpot = 75.0f;
    mNight = 0;
}

void EnvironmentFile::ReadElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    const KvString& text = element.mValue.mText;
    if (name.EqualsChars("VersionNumber")) {
        mVersionNumber = XMLDataFloat(text);
    } else if (name.EqualsChars("MapFileName")) {
        mMapFileName = KvFileName(text.Chars());
    } else if (name.EqualsChars("SkyboxFileName")) {
        mSkyboxFileName = KvFileName(text.Chars());
        // The element's presence sets the flag, not its text, so an empty SkyboxFileName still
        // counts and is written back.
        mHasSkybox = 1;
    } else if (name.EqualsChars("FarPlane")) {
        mFarPlane = XMLDataFloat(text);
    } else if (name.EqualsChars("MaxSpot")) {
        mMaxSpot = XMLDataFloat(text);
    } else if (name.EqualsChars("Night")) {
        // Only the text "1" gives night; "true" gives 0.
        mNight = XMLDataFlagOne(text) ? 1 : 0;
    } else if (name.EqualsChars("Fog")) {
        mFog = 1;
        // Attributes may come in any order, and one that is absent leaves its field as it was. Fog
        // with just Red = "200" keeps green and blue at 128. Unknown names are passed over.
        for (int32_t i = 0; i < element.mAttributes.GetCount(); ++i) {
            const KvXMLAttribute& attribute = element.mAttributes[i];
            const KvString& value = attribute.mValue;
            if (attribute.mName.EqualsChars("Near")) {
                mFogNear = XMLDataFloat(value);
            } else if (attribute.mName.EqualsChars("Far")) {
                mFogFar = XMLDataFloat(value);
            } else if (attribute.mName.EqualsChars("LayerRange")) {
                mLayerRange = XMLDataFloat(value);
            } else if (attribute.mName.EqualsChars("LayerHeight")) {
                mLayerHeight = XMLDataFloat(value);
            } else if (attribute.mName.EqualsChars("Red")) {
                mFogRed = XMLDataInt(value);
            } else if (attribute.mName.EqualsChars("Green")) {
                mFogGreen = XMLDataInt(value);
            } else if (attribute.mName.EqualsChars("Blue")) {
                mFogBlue = XMLDataInt(value);
            }
        }
    }
}

void EnvironmentFile::WriteElements(KvXMLTag& root) const {
    // The version has six fixed decimals (1.000000), while the distances below use the short form
    // (100, 1000.5).
    XMLDataAddText(root, "VersionNumber", XMLDataFormatF(mVersionNumber));
    XMLDataAddText(root, "MapFileName", mMapFileName);
    if (mHasSkybox) {
        XMLDataAddText(root, "SkyboxFileName", mSkyboxFileName);
    }
    XMLDataAddText(root, "FarPlane", XMLDataFormatG(mFarPlane));
    XMLDataAddText(root, "MaxSpot", XMLDataFormatG(mMaxSpot));
    // Written as the literal "1", the one text that ReadElement takes as night.
    if (mNight) {
        XMLDataAddText(root, "Night", KvString("1"));
    }
    if (mFog) {
        // Fog is a single element with its values as attributes, and the order of these calls is
        // their order in the saved text.
        KvXMLTag* fog = XMLDataAddElement(root, "Fog");
        fog->AddAttributeString(KvString("Near"), XMLDataFormatG(mFogNear));
        fog->AddAttributeString(KvString("Far"), XMLDataFormatG(mFogFar));
        fog->AddAttributeString(KvString("Red"), XMLDataFormatD(mFogRed));
        fog->AddAttributeString(KvString("Green"), XMLDataFormatD(mFogGreen));
        fog->AddAttributeString(KvString("Blue"), XMLDataFormatD(mFogBlue));
        fog->AddAttributeString(KvString("LayerRange"), XMLDataFormatG(mLayerRange));
        fog->AddAttributeString(KvString("LayerHeight"), XMLDataFormatG(mLayerHeight));
    }
}
