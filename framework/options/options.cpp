/*
 * Loads and saves the game's options as an XML file and works out defaults from the speed and
 * memory of the machine. Load parses the file, checks the root tag and hands each child to
 * ReadTopTag, which passes the children of a section on to that section's reader; Save builds the
 * same tree through WriteTopTags and the section writers. OruOptions brings its own readers and
 * writers, which handle its settings and leave the remaining top-level and graphics tags to
 * KvOptions. A tag that is absent leaves its field alone, so defaults have to be in place before
 * Load. Readers and writers are tied together only by the tag names, which must match on both
 * sides.
 */
#include "framework/options/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/system/cpu_info.h"
#include "foundation/xml/xml_document.h"
#include "framework/options/directories.h"
#include "platform/files/atomic_file.h"
#include "platform/files/path.h"
#include "platform/files/read_file.h"
#include "platform/system/system_info.h"

namespace {

// A tag without text gives "", so the callers can pass the result straight to strcmp or atof. The
// pointer leads into the tag's own string and must not be kept longer than the tag.
const char* OptionText(const KvXMLTag* tag) {
    const char* text = tag->mValue.mText.Chars();
    return text ? text : "";
}

// Only the exact word counts: "true", "True" or "1" are false.
uint8_t OptionBool(const KvXMLTag* tag) {
    // An empty tag therefore switches the option off; it does not keep the earlier value.
    return std::strcmp(OptionText(tag), "TRUE") == 0 ? 1 : 0;
}

// Decimal text as atoi reads it, but saturating instead of overflowing; no number gives 0.
int32_t OptionIntText(const char* text) {
    errno = 0;
    // strtoll itself stops at the 64-bit limits, so even a number too long for it ends up in the
    // checks below: "99999999999" gives INT32_MAX, "-99999999999" gives INT32_MIN, and "12abc"
    // gives 12.
    const long long value = std::strtoll(text ? text : "", nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

int32_t OptionInt(const KvXMLTag* tag) {
    return OptionIntText(OptionText(tag));
}

// A value that does not fit is ignored rather than wrapped.
void OptionU16(const char* text, uint16_t& out) {
    // "70000" and "-1" leave out as it was, and so do numbers that OptionIntText has saturated.
    // Text without a number reads as 0, which fits and is stored.
    const int32_t value = OptionIntText(text);
    if (value >= 0 && value <= UINT16_MAX) {
        out = static_cast<uint16_t>(value);
    }
}

// "nan" or "inf" would slip past every range check; such a value is ignored.
void OptionFloat(const KvXMLTag* tag, float& out) {
    // The check comes after the conversion to float because a text like "1e300" is finite as a
    // double and becomes infinite only as a float. Text without a number gives 0 and is stored.
    const float value = static_cast<float>(std::atof(OptionText(tag)));
    if (std::isfinite(value)) {
        out = value;
    }
}

// A text that names no entry leaves the value unchanged.
void OptionIndex(const KvXMLTag* tag, const KvString (&names)[3], int32_t& out) {
    // The position of the matching word is the value stored: "MEDIUM" in kDetailNames gives 1.
    // Taking the table as a reference to exactly three entries keeps it in step with this loop
    // bound.
    for (int32_t i = 0; i < 3; ++i) {
        if (names[i].EqualsChars(OptionText(tag))) {
            out = i;
            return;
        }
    }
}

// Unlike OptionIndex, a bad number replaces the old value: "5" and "-1" both become 2. Text
// without a number reads as 0, which is in range and stays 0.
int32_t OptionTextureDetail(const KvXMLTag* tag) {
    const int32_t value = OptionInt(tag);
    return value >= 0 && value <= 2 ? value : 2;
}

// A NaN would come back unchanged, since both comparisons are false for it; callers read the value
// through OptionFloat first, which does not store one.
float OptionClamp(float value, float low, float high) {
    return value < low ? low : (value > high ? high : value);
}

// Any non-zero byte is written as true, so a flag holding 2 comes out like one holding 1.
void AddOptionBool(KvXMLTag* parent, const char* name, uint8_t value) {
    parent->AddChild(NewXMLTagBool(name, value != 0));
}

void AddOptionInt(KvXMLTag* parent, const char* name, int32_t value) {
    // The longest value, "-2147483648", takes 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    parent->AddChild(NewXMLTagText(name, KvString(text)));
}

void AddOptionFloat(KvXMLTag* parent, const char* name, float value) {
    // The largest float has 39 digits before the point; with sign, point, six decimals and
    // terminator that makes 48 characters. Six decimals also limit what survives a save: 0.0000001
    // is written as "0.000000".
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    parent->AddChild(NewXMLTagText(name, KvString(text)));
}

void AddOptionText(KvXMLTag* parent, const char* name, const KvString& value) {
    parent->AddChild(NewXMLTagText(name, value));
}

void AddOptionU16Attribute(KvXMLTag* tag, const char* name, uint16_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    tag->AddAttribute(name, text);
}

// Longer names lose their end rather than being refused. An unallocated string is turned into an
// allocated empty one, so the stored player name has text even when it is empty.
KvString CutOptionPlayerName(const KvString& name) {
    if (name.Length() <= KvOptions::kMaxPlayerNameLength) {
        return name.IsAllocated() ? name : KvString("");
    }
    return name.Left(KvOptions::kMaxPlayerNameLength);
}

// A drive alone is enough to count as a folder, so such a name is not placed below the root by
// OptionsFilePath.
bool OptionsNameHasFolder(const KvFileName& name) {
    return !name.GetDrive().IsEmpty() || !name.GetDirectory().IsEmpty();
}

} // namespace

KvOptions::KvOptions() = default;

KvOptions::~KvOptions() = default;

void KvOptions::SetPlayerName(const KvString& name) {
    mPlayerName = CutOptionPlayerName(name);
}

namespace {

// The folder Save writes into: the directory set's root, or the current folder without one.
KvString OptionsRootFolder(const KvDirectories* directories) {
    if (directories) {
        return directories->mRoot;
    }
    return KvString(PlatGetCurrentFolder().c_str());
}

// The file read and written: a bare options file name lies in the root folder.
KvFileName OptionsFilePath(const KvFileName& name, const KvDirectories* directories) {
    // A name that brings its own folder is used as it stands. Otherwise root "\games\tess" and
    // name "options.xml" give "\games\tess\options.xml".
    if (OptionsNameHasFolder(name)) {
        return name;
    }
    KvFileName path;
    path.SetPath(OptionsRootFolder(directories) + "\\" + name.GetFileName());
    return path;
}

} // namespace

// True means that the options can be used, not that a file was read. False stands for a file that
// exists but cannot be opened, parsed or recognised by its root tag. No tag is applied before all
// of those checks have passed, so a failure here leaves the settings of this class as they were.
bool KvOptions::Load() {
    const KvFileName path = OptionsFilePath(mOptionsFileName, mDirectories);
    if (!path.Exists()) {
        KvLog("KvOptions: Could not open options file ", PlatHostPath(path.Chars()),
              " for reading, using defaults");
        // A missing file is normal, for instance before the first Save. Returning here also skips
        // the steps at the end of this method, so the display flags and the player name keep their
        // values.
        return true;
    }

    KvFileData* files = GetFileData();
    int32_t id = -1;
    std::istream* in = nullptr;
    // Declared out here because in may point to it until the document has been parsed.
    std::istringstream direct;
    if (files) {
        id = files->RegisterPath(path);
        in = files->OpenInputText(id);
    } else {
        // Without a file registry (tools, tests) the file is read directly.
        std::string text;
        // The file can still be reported missing if it vanished after the Exists check. That case
        // gets no line of its own, because the general message below covers it; other failures log
        // their reason first.
        const PlatReadOpen outcome = PlatReadFileText(path.Chars(), kPlatMaxTextFileBytes, text);
        if (outcome == PlatReadOpen::kOpened) {
            direct.str(std::move(text));
            in = &direct;
        } else if (outcome != PlatReadOpen::kMissing) {
            KvLog("KvOptions: ", PlatHostPath(path.Chars()), " ", PlatReadOpenText(outcome));
        }
    }
    if (!in) {
        KvLog("KvOptions: Could not open file ", PlatHostPath(path.Chars()));
        // The path was registered before the attempt to open it, so its id is closed on this way
        // out as well.
        if (files) {
            files->Close(id);
        }
        return false;
    }

    KvXMLDocument document;
    const bool parsed = document.Load(*in);
    // Closed as soon as parsing is over and before the result is looked at, so the returns below
    // need no clean-up of their own.
    if (files) {
        files->Close(id);
    }
    if (!parsed) {
        KvLog("KvOptions: ", document.GetErrorText());
        return false;
    }
    const KvXMLTag* root = document.GetRootIfNamed("OptionsFile");
    if (!root) {
        KvLog("KvOptions: Invalid XML root node");
        return false;
    }
    // Tags are applied in file order, so where a plain setting appears twice the later accepted
    // value stands. Names that no reader knows are passed over without an error.
    for (const KvXMLTag* tag = root->mFirstChild; tag; tag = tag->mNextSibling) {
        ReadTopTag(tag);
    }
    // Neither flag is written by Save; after a successful read both are set again from the
    // frame-rate option.
    mDisplayFlag1 = mShowFrameRate;
    mDisplayFlag2 = mShowFrameRate;
    // SetPlayerName has already cut a name from the file. This catches a name that was in place
    // before and stays because the file has no PlayerName tag.
    mPlayerName = CutOptionPlayerName(mPlayerName);
    return true;
}

bool KvOptions::Save() {
    // Only the file name part is used, so the file goes into the root folder whatever folder
    // mOptionsFileName carries.
    const KvString path = OptionsRootFolder(mDirectories) + "\\" + mOptionsFileName.GetFileName();
    std::ostringstream text;
    {
        // The block ends the document's life once its text is in the stream; only the text is
        // needed for writing.
        KvXMLDocument document("OptionsFile");
        WriteTopTags(document.GetRoot());
        document.Write(text);
    }
    // Written whole beside the old file and then put in its place, so a failed save never
    // leaves a truncated file behind; the same options again leave the file as it is. Only its
    // owner may read it: it holds the remote-server password.
    if (!PlatWriteSettingsFile(path.Chars(), text.str(), PlatAtomicFile::Access::kOwnerOnly)) {
        KvLog("OptionsFile: Could not open ", PlatHostPath(path.Chars()), " for saving");
        return false;
    }
    return true;
}

// Children of a section are passed on together with their own name, which lets the section readers
// compare names without knowing where the tag came from.
void KvOptions::ReadTopTag(const KvXMLTag* tag) {
    const KvString& name = tag->mName;
    if (name.EqualsChars("XBoxMode")) {
        mXBoxMode = OptionBool(tag);
    } else if (name.EqualsChars("Graphics")) {
        for (const KvXMLTag* child = tag->mFirstChild; child; child = child->mNextSibling) {
            ReadGraphicsTag(child, child->mName);
        }
    } else if (name.EqualsChars("Sound")) {
        for (const KvXMLTag* child = tag->mFirstChild; child; child = child->mNextSibling) {
            ReadSoundTag(child, child->mName);
        }
    } else if (name.EqualsChars("Multiplayer")) {
        for (const KvXMLTag* child = tag->mFirstChild; child; child = child->mNextSibling) {
            ReadMultiplayerTag(child, child->mName);
        }
    } else if (name.EqualsChars("PlayerName")) {
        SetPlayerName(tag->mValue.mText);
    }
}

// The order here only decides how the file looks, since ReadTopTag goes by name. Each section is
// filled before it is attached to the root.
void KvOptions::WriteTopTags(KvXMLTag* root) {
    AddOptionBool(root, "XBoxMode", mXBoxMode);
    KvXMLTag* graphics = NewXMLTag("Graphics");
    WriteGraphics(graphics);
    root->AddChild(graphics);
    KvXMLTag* sound = NewXMLTag("Sound");
    WriteSound(sound);
    root->AddChild(sound);
    KvXMLTag* multiplayer = NewXMLTag("Multiplayer");
    WriteMultiplayer(multiplayer);
    root->AddChild(multiplayer);
    AddOptionText(root, "PlayerName", mPlayerName);
}

void KvOptions::ReadGraphicsTag(const KvXMLTag* tag, const KvString& name) {
    if (name.EqualsChars("FullScreen")) {
        mFullScreen = OptionBool(tag);
    } else if (name.EqualsChars("VideoResolution")) {
        // Each attribute is taken on its own: Width="1024" with Height="99999" changes the width
        // and keeps the old height.
        for (const KvXMLAttribute& attribute : tag->mAttributes) {
            if (attribute.mName.EqualsChars("Width")) {
                OptionU16(attribute.mValue.Chars(), mVideoWidth);
            } else if (attribute.mName.EqualsChars("Height")) {
                OptionU16(attribute.mValue.Chars(), mVideoHeight);
            } else if (attribute.mName.EqualsChars("BitDepth")) {
                OptionU16(attribute.mValue.Chars(), mVideoBitDepth);
            }
        }
    } else if (name.EqualsChars("ShowFrameRate")) {
        mShowFrameRate = OptionBool(tag);
    } else if (name.EqualsChars("UsePrimaryDisplay")) {
        mUsePrimaryDisplay = OptionBool(tag);
    } else if (name.EqualsChars("UseDisplayDeviceGuid")) {
        mUseDisplayDeviceGuid = OptionBool(tag);
    } else if (name.EqualsChars("DisplayDeviceGuid")) {
        tag->GetGUID(mDisplayDeviceGuid);
    } else if (name.EqualsChars("CompressTextures")) {
        mCompressTextures = OptionBool(tag);
    }
}

void KvOptions::WriteGraphics(KvXMLTag* section) {
    AddOptionBool(section, "FullScreen", mFullScreen);
    KvXMLTag* resolution = NewXMLTag("VideoResolution");
    AddOptionU16Attribute(resolution, "Width", mVideoWidth);
    AddOptionU16Attribute(resolution, "Height", mVideoHeight);
    AddOptionU16Attribute(resolution, "BitDepth", mVideoBitDepth);
    section->AddChild(resolution);
    AddOptionBool(section, "ShowFrameRate", mShowFrameRate);
    AddOptionBool(section, "UsePrimaryDisplay", mUsePrimaryDisplay);
    AddOptionBool(section, "UseDisplayDeviceGuid", mUseDisplayDeviceGuid);
    section->AddChild(NewXMLTagGUID("DisplayDeviceGuid", mDisplayDeviceGuid));
    AddOptionBool(section, "CompressTextures", mCompressTextures);
}

// The tables pair a tag name with a pointer to the member it fills, so a new sound setting needs
// one row here and one line in WriteSound. Each name is looked up among the switches first, then
// among the volumes.
void KvOptions::ReadSoundTag(const KvXMLTag* tag, const KvString& name) {
    struct Switch {
        const char* name;
        uint8_t KvOptions::*field;
    };
    static const Switch kSwitches[] = {
        {"MasterSwitch", &KvOptions::mMasterSwitch},       {"EffectsSwitch", &KvOptions::mEffectsSwitch},
        {"MusicSwitch", &KvOptions::mMusicSwitch},         {"VoiceSwitch", &KvOptions::mVoiceSwitch},
        {"AlternateCache", &KvOptions::mAlternateCache},   {"UseEAX", &KvOptions::mUseEAX},
        {"SoundInSoftware", &KvOptions::mSoundInSoftware},
    };
    struct Volume {
        const char* name;
        float KvOptions::*field;
    };
    static const Volume kVolumes[] = {
        {"MasterVolume", &KvOptions::mMasterVolume},
        {"EffectsVolume", &KvOptions::mEffectsVolume},
        {"MusicVolume", &KvOptions::mMusicVolume},
        {"VoiceVolume", &KvOptions::mVoiceVolume},
    };
    for (const Switch& s : kSwitches) {
        if (name.EqualsChars(s.name)) {
            this->*s.field = OptionBool(tag);
            return;
        }
    }
    // Volumes are not limited to a range at this point; any finite number is stored, and "nan" or
    // "inf" keeps the old volume.
    for (const Volume& v : kVolumes) {
        if (name.EqualsChars(v.name)) {
            OptionFloat(tag, this->*v.field);
            return;
        }
    }
}

// A name spelled differently from the tables in ReadSoundTag would be saved but passed over at the
// next Load.
void KvOptions::WriteSound(KvXMLTag* section) {
    AddOptionFloat(section, "MasterVolume", mMasterVolume);
    AddOptionBool(section, "MasterSwitch", mMasterSwitch);
    AddOptionFloat(section, "EffectsVolume", mEffectsVolume);
    AddOptionBool(section, "EffectsSwitch", mEffectsSwitch);
    AddOptionFloat(section, "MusicVolume", mMusicVolume);
    AddOptionBool(section, "MusicSwitch", mMusicSwitch);
    AddOptionFloat(section, "VoiceVolume", mVoiceVolume);
    AddOptionBool(section, "VoiceSwitch", mVoiceSwitch);
    AddOptionBool(section, "AlternateCache", mAlternateCache);
    AddOptionBool(section, "UseEAX", mUseEAX);
    AddOptionBool(section, "SoundInSoftware", mSoundInSoftware);
}

// The base class has no multiplayer settings. It still walks the section and writes an empty
// Multiplayer tag, which gives OruOptions the place to read and write its own.
void KvOptions::ReadMultiplayerTag(const KvXMLTag*, const KvString&) {}

void KvOptions::WriteMultiplayer(KvXMLTag*) {}

// Measuring is kept apart from SetMachineDefaults, so defaults can also be worked out for given
// figures without asking the hardware.
KvMachineClass KvMachineClass::Measure() {
    KvMachineClass machine;
    machine.mClockMHz = KvCPUInfo::GetInstance().mClockMHz;
    machine.mPhysicalMemoryBytes = PlatGetPhysicalMemoryBytes();
    return machine;
}

// In these tables the position is the value held in the field, while the file holds the word:
// "BURST" is stored as 1. Moving an entry changes what the stored numbers mean, and renaming one
// makes the word in existing files unknown, which leaves the field unchanged on reading.
const KvString OruOptions::kDetailNames[3] = {KvString("LOW"), KvString("MEDIUM"), KvString("HIGH")};
const KvString OruOptions::kRateOfFireNames[3] = {KvString("SINGLE"), KvString("BURST"),
                                                  KvString("FULL AUTO")};
const KvString OruOptions::kIFFTypeNames[3] = {KvString("OFF"), KvString("RETICULE"), KvString("NAMES")};
const KvString OruOptions::kAutoTargetNames[3] = {KvString("NONE"), KvString("SNAP"), KvString("FULL")};

OruOptions::OruOptions() : OruOptions(KvMachineClass::Measure()) {}

// Machine defaults are set during construction, so a later Load overrides just those settings the
// file names.
OruOptions::OruOptions(const KvMachineClass& machine) {
    SetMachineDefaults(machine);
}

OruOptions::~OruOptions() = default;

// Takes over every setting but keeps this object's own options file name and directory set, so a
// copy goes on loading from and saving to its own place.
void OruOptions::CopySettingsFrom(const OruOptions& other) {
    if (&other == this) {
        return;
    }
    // Held by value, because the assignment below overwrites the member.
    const KvFileName file = mOptionsFileName;
    const KvDirectories* folders = GetDirectories();
    // The defaulted assignment takes every field there is, so a setting added later is copied
    // without anyone remembering to add it here.
    *this = other;
    mOptionsFileName = file;
    SetDirectories(folders);
}

// Sorts the machine by clock and memory. With 900 MHz and 268435456 bytes it is fast and big but
// not faster: shadows 1, particles 2, bullet holes 200, recording on, textures 2, models 1. With
// 700 MHz and 134217728 bytes bullet holes are 50 and the other values 0, except the interface
// textures, which are 2 on every machine.
void OruOptions::SetMachineDefaults(const KvMachineClass& machine) {
    const bool fast = machine.mClockMHz >= 800;
    const bool faster = machine.mClockMHz >= 1000;
    // The limit is 200 * 1024 * 1024 bytes, and a machine with exactly that much does not count as
    // big.
    const bool big = machine.mPhysicalMemoryBytes > 209715200ull;

    mHumanShadowDetail = fast ? 1 : 0;
    mVehicleShadowDetail = fast ? 1 : 0;
    mParticleDetail = fast ? (big ? 2 : 1) : 0;
    mCharVertexWeight = fast ? 1 : 0;
    // Enough memory gives 200 at any clock speed; the clock only decides between 100 and 50 when
    // memory is short. The level, character and effect textures below follow the same pattern with
    // 2, 1 and 0.
    mBulletHoleMax = fast ? (big ? 200 : 100) : (big ? 200 : 50);
    mRecordGame = fast && big ? 1 : 0;
    mUITextureDetail = 2;
    const int32_t textures = fast ? (big ? 2 : 1) : (big ? 2 : 0);
    mLevelTextureDetail = textures;
    mCharacterTextureDetail = textures;
    mEffectTextureDetail = textures;
    // Model detail depends on the clock alone: 800 to 999 MHz gives 1, from 1000 MHz it is 2.
    const int32_t models = faster ? 2 : (fast ? 1 : 0);
    mTreeModelDetail = models;
    mCharacterModelDetail = models;
}

void OruOptions::AdvanceShellBackgroundIndex() {
    ++mShellBackgroundIndex;
    // Stepping past the last background starts again at 0, and an index that was negative before
    // the call is brought back into range too.
    if (mShellBackgroundIndex < 0 || mShellBackgroundIndex >= kShellBackgroundCount) {
        mShellBackgroundIndex = 0;
    }
}

// The chat messages and addresses are emptied first because ReadMultiplayerTag appends at the two
// counters; without the reset a second Load would continue behind the entries of the first. They
// stay empty when the file is missing or the load fails.
bool OruOptions::Load() {
    for (ChatMessage& message : mChatMessages) {
        message.mText = KvWString();
        message.mTeam = 0;
    }
    for (KvString& address : mAddresses) {
        address = KvString();
    }
    mChatMessageCountUsed = 0;
    mAddressCountUsed = 0;
    if (!KvOptions::Load()) {
        return false;
    }
    // This also runs when there is no options file, since the base Load reports success then.
    mManagerTimingFlag = mShowFrameRate;
    return true;
}

// Tries the settings of this class first and gives every other name to KvOptions::ReadTopTag,
// which handles the shared sections. A name listed in one of these tables never reaches the base
// reader.
void OruOptions::ReadTopTag(const KvXMLTag* tag) {
    const KvString& name = tag->mName;
    struct Flag {
        const char* name;
        uint8_t OruOptions::*field;
    };
    static const Flag kFlags[] = {
        {"UseMouseInput", &OruOptions::mUseMouseInput},
        {"MouseLookReverseY", &OruOptions::mMouseLookReverseY},
    };
    struct Number {
        const char* name;
        int32_t OruOptions::*field;
    };
    static const Number kNumbers[] = {
        {"MoveShuffleThreshold", &OruOptions::mMoveShuffleThreshold},
        {"MoveNormalThreshold", &OruOptions::mMoveNormalThreshold},
        {"MoveFastThreshold", &OruOptions::mMoveFastThreshold},
        {"ReticuleColorR", &OruOptions::mReticuleColorR},
        {"ReticuleColorG", &OruOptions::mReticuleColorG},
        {"ReticuleColorB", &OruOptions::mReticuleColorB},
        {"ReticuleIFFColorR", &OruOptions::mReticuleIFFColorR},
        {"ReticuleIFFColorG", &OruOptions::mReticuleIFFColorG},
        {"ReticuleIFFColorB", &OruOptions::mReticuleIFFColorB},
    };
    for (const Flag& f : kFlags) {
        if (name.EqualsChars(f.name)) {
            this->*f.field = OptionBool(tag);
            return;
        }
    }
    // Numbers are stored as OptionInt returns them, with no range check, so text without a number
    // sets the field to 0.
    for (const Number& n : kNumbers) {
        if (name.EqualsChars(n.name)) {
            this->*n.field = OptionInt(tag);
            return;
        }
    }
    if (name.EqualsChars("MouseRadiansPerPixel")) {
        OptionFloat(tag, mMouseRadiansPerPixel);
    } else if (name.EqualsChars("DefaultKeyMappingFilename")) {
        mDefaultKeyMappingFilename = KvFileName(OptionText(tag));
    } else if (name.EqualsChars("Gameplay")) {
        for (const KvXMLTag* child = tag->mFirstChild; child; child = child->mNextSibling) {
            ReadGameplayTag(child, child->mName);
        }
    } else if (name.EqualsChars("ShellBackgroundIndex")) {
        // An edited file must not pick a background that does not exist.
        const int32_t index = OptionInt(tag);
        mShellBackgroundIndex = index >= 0 && index < kShellBackgroundCount ? index : 0;
    } else {
        KvOptions::ReadTopTag(tag);
    }
}

void OruOptions::WriteTopTags(KvXMLTag* root) {
    AddOptionFloat(root, "MouseRadiansPerPixel", mMouseRadiansPerPixel);
    AddOptionBool(root, "UseMouseInput", mUseMouseInput);
    AddOptionInt(root, "MoveShuffleThreshold", mMoveShuffleThreshold);
    AddOptionInt(root, "MoveNormalThreshold", mMoveNormalThreshold);
    AddOptionInt(root, "MoveFastThreshold", mMoveFastThreshold);
    AddOptionBool(root, "MouseLookReverseY", mMouseLookReverseY);
    AddOptionText(root, "DefaultKeyMappingFilename", mDefaultKeyMappingFilename);
    KvXMLTag* gameplay = NewXMLTag("Gameplay");
    WriteGameplay(gameplay);
    root->AddChild(gameplay);
    AddOptionInt(root, "ShellBackgroundIndex", mShellBackgroundIndex);
    AddOptionInt(root, "ReticuleColorR", mReticuleColorR);
    AddOptionInt(root, "ReticuleColorG", mReticuleColorG);
    AddOptionInt(root, "ReticuleColorB", mReticuleColorB);
    AddOptionInt(root, "ReticuleIFFColorR", mReticuleIFFColorR);
    AddOptionInt(root, "ReticuleIFFColorG", mReticuleIFFColorG);
    AddOptionInt(root, "ReticuleIFFColorB", mReticuleIFFColorB);
    // The base call adds XBoxMode, the Graphics, Sound and Multiplayer sections and the player
    // name; without it they would be absent from the saved file.
    KvOptions::WriteTopTags(root);
}

// The Gameplay section belongs to this class alone, so a name found neither in the table nor below
// is dropped and not passed to a base reader.
void OruOptions::ReadGameplayTag(const KvXMLTag* tag, const KvString& name) {
    struct Flag {
        const char* name;
        uint8_t OruOptions::*field;
    };
    static const Flag kFlags[] = {
        {"RecordGame", &OruOptions::mRecordGame},
        {"ShowIntro", &OruOptions::mShowIntro},
        {"AlwaysRun", &OruOptions::mAlwaysRun},
        {"AutoReloadOn", &OruOptions::mAutoReloadOn},
        {"UseDefaultPlan", &OruOptions::mUseDefaultPlan},
        {"ThreatIndicatorEnabled", &OruOptions::mThreatIndicatorEnabled},
        {"HeartbeatAlwaysOn", &OruOptions::mHeartbeatAlwaysOn},
    };
    for (const Flag& f : kFlags) {
        if (name.EqualsChars(f.name)) {
            this->*f.field = OptionBool(tag);
            return;
        }
    }
    // These three settings are stored in the file as words. A word that is not in the table keeps
    // the earlier choice, so "AUTO" does not change the rate of fire.
    if (name.EqualsChars("InitialRateOfFire")) {
        OptionIndex(tag, kRateOfFireNames, mInitialRateOfFire);
    } else if (name.EqualsChars("IFFType")) {
        OptionIndex(tag, kIFFTypeNames, mIFFType);
    } else if (name.EqualsChars("AutoTarget")) {
        OptionIndex(tag, kAutoTargetNames, mAutoTarget);
    }
}

namespace {

// The entry of a three-name table for a stored index; an index out of range writes the first.
const KvString& OptionIndexName(const KvString (&names)[3], int32_t index) {
    return names[index >= 0 && index < 3 ? index : 0];
}

} // namespace

// Choices go out through OptionIndexName as the same words that OptionIndex looks up, so an index
// in range comes back unchanged.
void OruOptions::WriteGameplay(KvXMLTag* section) {
    AddOptionBool(section, "RecordGame", mRecordGame);
    AddOptionBool(section, "ShowIntro", mShowIntro);
    AddOptionText(section, "InitialRateOfFire", OptionIndexName(kRateOfFireNames, mInitialRateOfFire));
    AddOptionBool(section, "AlwaysRun", mAlwaysRun);
    AddOptionText(section, "IFFType", OptionIndexName(kIFFTypeNames, mIFFType));
    AddOptionBool(section, "AutoReloadOn", mAutoReloadOn);
    AddOptionBool(section, "UseDefaultPlan", mUseDefaultPlan);
    AddOptionText(section, "AutoTarget", OptionIndexName(kAutoTargetNames, mAutoTarget));
    AddOptionBool(section, "ThreatIndicatorEnabled", mThreatIndicatorEnabled);
    AddOptionBool(section, "HeartbeatAlwaysOn", mHeartbeatAlwaysOn);
}

// Two tables share one row type but differ in treatment: the first takes numbers as they are, the
// second passes them through OptionTextureDetail, which allows 0 to 2. A new texture setting
// belongs in the second.
void OruOptions::ReadGraphicsTag(const KvXMLTag* tag, const KvString& name) {
    struct Number {
        const char* name;
        int32_t OruOptions::*field;
    };
    static const Number kNumbers[] = {
        {"HumanShadowDetail", &OruOptions::mHumanShadowDetail},
        {"VehicleShadowDetail", &OruOptions::mVehicleShadowDetail},
        {"BulletHoleMax", &OruOptions::mBulletHoleMax},
        {"ParticleDetail", &OruOptions::mParticleDetail},
    };
    static const Number kTextureDetails[] = {
        {"UITextureDetail", &OruOptions::mUITextureDetail},
        {"LevelTextureDetail", &OruOptions::mLevelTextureDetail},
        {"CharacterTextureDetail", &OruOptions::mCharacterTextureDetail},
        {"EffectTextureDetail", &OruOptions::mEffectTextureDetail},
    };
    for (const Number& n : kNumbers) {
        if (name.EqualsChars(n.name)) {
            this->*n.field = OptionInt(tag);
            return;
        }
    }
    for (const Number& n : kTextureDetails) {
        if (name.EqualsChars(n.name)) {
            this->*n.field = OptionTextureDetail(tag);
            return;
        }
    }
    if (name.EqualsChars("Gamma")) {
        OptionFloat(tag, mGamma);
        // Clamping the field and not the text means the old value is limited too when the text is
        // ignored. "2.5" becomes 0.9 and "0" becomes 0.1.
        mGamma = OptionClamp(mGamma, 0.1f, 0.9f);
    } else if (name.EqualsChars("DefaultMipMapping")) {
        mDefaultMipMapping = OptionBool(tag);
    } else if (name.EqualsChars("MipMapLODBias")) {
        OptionFloat(tag, mMipMapLODBias);
        // Zero is the upper end, so "1.5" becomes 0 and "-12" becomes -10.
        mMipMapLODBias = OptionClamp(mMipMapLODBias, -10.0f, 0.0f);
    } else if (name.EqualsChars("CharVertexWeight")) {
        mCharVertexWeight = OptionBool(tag);
    } else if (name.EqualsChars("ShowDeadBodies")) {
        mShowDeadBodies = OptionBool(tag);
    } else if (name.EqualsChars("ZBufferBits")) {
        int32_t bits = OptionInt(tag);
        // Out-of-range values are moved first: "8" becomes 16, while "40" and "-1" become 32. What
        // is left lies between 16 and 32, where anything but 16, 24 and 32 falls back to 16, so
        // "20" gives 16. Text without a number reads as 0 and also ends as 16.
        if (bits >= 0 && bits <= 15) {
            bits = 16;
        } else if (bits > 32 || bits < 0) {
            bits = 32;
        }
        mZBufferBits = bits == 16 || bits == 24 || bits == 32 ? bits : 16;
    } else if (name.EqualsChars("TreeModelDetail")) {
        OptionIndex(tag, kDetailNames, mTreeModelDetail);
    } else if (name.EqualsChars("CharacterModelDetail")) {
        OptionIndex(tag, kDetailNames, mCharacterModelDetail);
    } else {
        // Names not handled above, such as FullScreen or VideoResolution, belong to the base
        // class; without this call they would be lost on loading.
        KvOptions::ReadGraphicsTag(tag, name);
    }
}

void OruOptions::WriteGraphics(KvXMLTag* section) {
    KvOptions::WriteGraphics(section);
    AddOptionInt(section, "HumanShadowDetail", mHumanShadowDetail);
    AddOptionInt(section, "VehicleShadowDetail", mVehicleShadowDetail);
    AddOptionInt(section, "BulletHoleMax", mBulletHoleMax);
    AddOptionFloat(section, "Gamma", mGamma);
    AddOptionBool(section, "DefaultMipMapping", mDefaultMipMapping);
    AddOptionFloat(section, "MipMapLODBias", mMipMapLODBias);
    AddOptionBool(section, "CharVertexWeight", mCharVertexWeight);
    AddOptionInt(section, "ParticleDetail", mParticleDetail);
    AddOptionInt(section, "UITextureDetail", mUITextureDetail);
    AddOptionInt(section, "LevelTextureDetail", mLevelTextureDetail);
    AddOptionInt(section, "CharacterTextureDetail", mCharacterTextureDetail);
    AddOptionInt(section, "EffectTextureDetail", mEffectTextureDetail);
    AddOptionInt(section, "ZBufferBits", mZBufferBits);
    AddOptionText(section, "TreeModelDetail", OptionIndexName(kDetailNames, mTreeModelDetail));
    AddOptionText(section, "CharacterModelDetail", OptionIndexName(kDetailNames, mCharacterModelDetail));
}

void OruOptions::ReadMultiplayerTag(const KvXMLTag* tag, const KvString& name) {
    if (name.EqualsChars("ChatMsg")) {
        // Messages beyond the size of the array are dropped, and the ones already read stay.
        if (mChatMessageCountUsed >= kChatMessageCount) {
            return;
        }
        // The slot is taken before the attributes are looked at, so a message without text still
        // uses up a place and the later ones keep their positions.
        ChatMessage& message = mChatMessages[mChatMessageCountUsed++];
        const KvString* text = tag->FindAttribute("text");
        message.mText = KvWString(text ? text->Chars() : "");
        const KvString* team = tag->FindAttribute("team");
        if (team) {
            // Lower-casing a copy lets "True" and "TRUE" count here as well, unlike OptionBool;
            // any other word gives 0.
            KvString lower(*team);
            lower.MakeLower();
            message.mTeam = lower.EqualsChars("true") ? 1 : 0;
        } else {
            message.mTeam = 0;
        }
    } else if (name.EqualsChars("IPAddress")) {
        // The counter is both the next free slot and the number of entries WriteMultiplayer puts
        // out, so it moves only when an address is stored.
        if (mAddressCountUsed < kAddressCount) {
            mAddresses[mAddressCountUsed++] = OptionText(tag);
        }
    } else if (name.EqualsChars("MPGameName")) {
        mMPGameName = OptionText(tag);
    } else if (name.EqualsChars("MOTD")) {
        mMOTD = OptionText(tag);
    } else if (name.EqualsChars("JoinPort")) {
        // A port outside 0 to 65535 keeps the earlier one.
        OptionU16(OptionText(tag), mJoinPort);
    } else if (name.EqualsChars("AnnouncePort")) {
        OptionU16(OptionText(tag), mAnnouncePort);
    } else if (name.EqualsChars("BehindFirewall")) {
        mBehindFirewall = OptionBool(tag);
    } else if (name.EqualsChars("PreferredIP")) {
        mPreferredIP = OptionText(tag);
    } else if (name.EqualsChars("RemoteServerAccess")) {
        mRemoteServerAccess = OptionBool(tag);
    } else if (name.EqualsChars("RemoteServerPasswd")) {
        mRemoteServerPasswd = OptionText(tag);
    } else if (name.EqualsChars("GameSynchTimeout")) {
        OptionFloat(tag, mGameSynchTimeout);
    } else if (name.EqualsChars("CharIndex")) {
        mCharIndex = OptionInt(tag);
    } else if (name.EqualsChars("KitIndex")) {
        mKitIndex = OptionInt(tag);
    }
}

void OruOptions::WriteMultiplayer(KvXMLTag* section) {
    // Every slot is written, empty ones included, so each message returns to the same position at
    // the next Load. Addresses, in contrast, are written only as far as they are used.
    for (const ChatMessage& message : mChatMessages) {
        KvXMLTag* tag = NewXMLTag("ChatMsg");
        tag->AddAttributeString(KvString("text"), message.mText.ToKvString());
        tag->AddAttribute("team", message.mTeam ? "true" : "false");
        section->AddChild(tag);
    }
    AddOptionText(section, "MPGameName", mMPGameName);
    AddOptionText(section, "MOTD", mMOTD);
    AddOptionInt(section, "JoinPort", mJoinPort);
    AddOptionInt(section, "AnnouncePort", mAnnouncePort);
    AddOptionBool(section, "BehindFirewall", mBehindFirewall);
    AddOptionText(section, "PreferredIP", mPreferredIP);
    AddOptionBool(section, "RemoteServerAccess", mRemoteServerAccess);
    AddOptionText(section, "RemoteServerPasswd", mRemoteServerPasswd);
    AddOptionFloat(section, "GameSynchTimeout", mGameSynchTimeout);
    AddOptionInt(section, "CharIndex", mCharIndex);
    AddOptionInt(section, "KitIndex", mKitIndex);
    // The second condition keeps the loop inside the array even if the counter were larger than
    // it.
    for (int32_t i = 0; i < mAddressCountUsed && i < kAddressCount; ++i) {
        AddOptionText(section, "IPAddress", mAddresses[i]);
    }
}
