/*
 * Loads a list of sounds with their volume and distance settings from an XML file, and maps a
 * category number to the name of its file. Load resets the object, opens and parses the file
 * through the file registry, then walks the root's children in document order. The Count element
 * sizes the list in advance, while the Entry elements fill it and make it grow where needed.
 * Problems with the file or its root end the load with false, whereas a wrong count or too many
 * entries are logged and the load goes on.
 */
#include "data/files/sound_vol_file.h"

#include <istream>

#include "data/files/xml_data_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/xml/xml_document.h"
#include "foundation/xml/xml_tag.h"
#include "platform/files/path.h"

namespace {

// Indexed by category number, so the order of the names is part of the meaning: category 0 is
// effects.xml and 11 is music.xml.
const char* const kSoundVolFileNames[SoundVolFile::kCategoryCount] = {
    "effects.xml",         "m_voice_1.xml",    "m_voice_2.xml",    "f_voice_1.xml",   "english_voice.xml",
    "afrikaans_voice.xml", "arabic_voice.xml", "german_voice.xml", "orrin_voice.xml", "tobin_voice.xml",
    "vessa_voice.xml",     "music.xml",        "briefings.xml",    "training.xml",
};

// Turns a null character pointer into an empty text, so paths can be logged or converted without a
// check.
const char* SoundVolText(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

// Stops counting at kMaxEntries, which also keeps a list sized from Count within that limit.
int32_t SoundVolCountEntries(const KvXMLTag& root) {
    int32_t n = 0;
    for (const KvXMLTag* child = root.mFirstChild; child; child = child->mNextSibling) {
        if (child->mName.EqualsChars("Entry") && n < SoundVolFile::kMaxEntries) {
            ++n;
        }
    }
    return n;
}

} // namespace

// Gives null for a category out of range, so callers must check before using the name.
const char* SoundVolFile::GetFileName(int32_t category) {
    return category >= 0 && category < kCategoryCount ? kSoundVolFileNames[category] : nullptr;
}

void SoundVolFile::Reset() {
    mVersionNumber = 1.0f;
    mEntries.SetSize(0);
}

// Keeps the entries that still fit; a smaller n cuts off the tail.
void SoundVolFile::SetEntryCount(int32_t n) {
    const int32_t old = mEntries.GetCount();
    mEntries.SetSize(n);
    // Only the added entries are set to defaults. When the list shrinks, the loop does not run.
    for (int32_t i = old; i < mEntries.GetCount(); ++i) {
        mEntries[i] = SoundVolEntry{};
    }
}

// Starts from defaults, so a missing attribute keeps its default value and an unknown one is
// ignored.
void SoundVolFile::ReadEntry(const KvXMLTag& element, SoundVolEntry& entry) {
    entry = SoundVolEntry{};
    for (const KvXMLAttribute& attribute : element.mAttributes) {
        const KvString& name = attribute.mName;
        const KvString& value = attribute.mValue;
        if (name.EqualsChars("Filename")) {
            // The value is const, so a copy is lowered; the stored name is lower case however the
            // file spells it.
            KvString lowered = value;
            lowered.MakeLower();
            entry.mSoundName = KvFileName(lowered);
        } else if (name.EqualsChars("Intensity")) {
            entry.mIntensity = XMLDataFloat(value);
        } else if (name.EqualsChars("Volume")) {
            entry.mVolume = XMLDataFloat(value);
        } else if (name.EqualsChars("Length")) {
            entry.mLength = XMLDataFloat(value);
        } else if (name.EqualsChars("Min")) {
            entry.mMinDistance = XMLDataFloat(value);
        } else if (name.EqualsChars("Max")) {
            entry.mMaxDistance = XMLDataFloat(value);
        } else if (name.EqualsChars("Rolloff")) {
            entry.mRolloff = XMLDataFloat(value);
        } else if (name.EqualsChars("Ambient")) {
            entry.mAmbient = XMLDataFlagOne(value) ? 1 : 0;
        }
    }
}

// Resets first, so a load that fails leaves an empty list and version 1.0 instead of the previous
// file's data.
bool SoundVolFile::Load(int32_t fileId) {
    Reset();
    KvFileData* files = GetFileData();
    // Log lines name the file as this machine spells it.
    const KvString path =
        files ? KvString(PlatHostPath(SoundVolText(files->GetPath(fileId))).c_str()) : KvString("");
    std::istream* in = files ? files->OpenInputText(fileId) : nullptr;
    if (!in || in->fail()) {
        KvLog("SoundVol: Could not open file ", SoundVolText(path));
        return false;
    }
    KvXMLDocument document;
    const bool parsed = document.Load(*in);
    // Closed before the result is looked at, so a parse error releases the file too; the document
    // is already in memory.
    files->Close(fileId);
    if (!parsed) {
        KvLog("SoundVol: ", document.GetErrorText());
        return false;
    }
    const KvXMLTag* root = document.GetRootIfNamed("SoundVolFile");
    if (!root) {
        KvLog("SoundVol: Invalid XML root node");
        return false;
    }
    // "Count" only sizes the list in advance, so it may not ask for more than the file holds.
    const int32_t present = SoundVolCountEntries(*root);
    // Counts the entries read, apart from the list's size, which Count may already have raised.
    int32_t k = 0;
    // Each flag limits its warning to one line per load.
    bool toldCount = false;
    bool toldEntries = false;
    for (const KvXMLTag* child = root->mFirstChild; child; child = child->mNextSibling) {
        const KvString& name = child->mName;
        if (name.EqualsChars("VersionNumber")) {
            mVersionNumber = XMLDataFloat(child->mValue.mText);
        } else if (name.EqualsChars("Count")) {
            int32_t n = XMLDataInt(child->mValue.mText);
            // A negative count is taken as zero, and the entries then grow the list themselves.
            n = n < 0 ? 0 : n;
            if (n > present) {
                if (!toldCount) {
                    KvLog("SoundVol: Count ", n, " in ", SoundVolText(path), " is more than the ", present,
                          " entries it holds; ", present, " kept");
                    toldCount = true;
                }
                // With three entries in the file, a Count of 5 becomes 3, so no default entries
                // are left at the end.
                n = present;
            }
            SetEntryCount(n);
        } else if (name.EqualsChars("Entry")) {
            if (k >= kMaxEntries) {
                if (!toldEntries) {
                    KvLog("SoundVol: ", SoundVolText(path), " holds more than ", kMaxEntries,
                          " entries; the rest are ignored");
                    toldEntries = true;
                }
                // Skips only this entry; a later VersionNumber or Count is still read.
                continue;
            }
            ++k;
            // Grows the list when Count is absent or too low: after a Count of 2, the third entry
            // makes it 3.
            if (k > mEntries.GetCount()) {
                SetEntryCount(k);
            }
            ReadEntry(*child, mEntries[k - 1]);
        }
    }
    // A file with the right root but no entries also counts as loaded.
    return true;
}
