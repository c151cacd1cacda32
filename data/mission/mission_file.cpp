/*
 * Holds a mission record: reads it from XML to a chosen depth, writes it back, streams its binary
 * form and picks the texts to show. The load entry points set mLoadingLevel and run the base
 * frame, which calls back into the stop tag, element and final check methods that depend on that
 * level. Section readers keep the fields they know and offer other elements to the setup and
 * script parts, which the mission owns. Saving first recomputes the map flags from the setup's
 * zones. Write, Read and GetStreamSize must agree on field order and on mLoadLevel, which decides
 * whether the engine half is present.
 */
#include "data/mission/mission_file.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "foundation/xml/xml_tag.h"

namespace {

// An id of -1 means there is no string-table entry. Any other id wins over the literal text, and
// what the table returns is passed on as it is; the text serves as fallback only when there is no
// string manager.
KvWString MissionShownText(int32_t id, const KvString& text) {
    KvWString shown;
    if (id != -1) {
        if (const KvStrMgr* strings = GetStrMgr()) {
            return strings->GetString(shown, static_cast<uint32_t>(id));
        }
    }
    return KvWString(text);
}

// A text that travels only when it has no string-table id.
void MissionWriteIdText(KvBinaryWriter& out, int32_t id, const KvString& text) {
    out.WriteI32(id);
    // MissionReadIdText and MissionIdTextSize must keep this same test, or the fields after it
    // shift in the stream.
    if (id == -1) {
        WriteKvString(out, text);
    }
}

// When an id arrives, the text keeps its earlier value. MissionFile::Read resets first, so that
// value is the default, such as "Custom Map".
void MissionReadIdText(KvBinaryReader& in, int32_t& id, KvString& text) {
    id = in.ReadI32();
    if (id == -1) {
        ReadKvString(in, text);
    }
}

// An id of 12 takes 4 bytes; an id of -1 with a text buffer of 6 takes 4 + 4 + 6 = 14.
uint32_t MissionIdTextSize(int32_t id, const KvString& text) {
    return 4 + (id == -1 ? XMLDataStringSize(text) : 0u);
}

// A zero flag leaves no element at all. Any other value is written as "1", the one text
// XMLDataFlagOne accepts.
void MissionAddFlag(KvXMLTag& parent, const char* name, uint8_t flag) {
    if (flag) {
        XMLDataAddText(parent, name, KvString("1"));
    }
}

// Leaves the element out for -1, so that a missing id element stands for "no id".
void MissionAddId(KvXMLTag& parent, const char* name, int32_t id) {
    if (id != -1) {
        XMLDataAddText(parent, name, XMLDataFormatD(id));
    }
}

} // namespace

// Both constructors create the setup and script parts, which is why the methods here use the two
// pointers without a null check.
MissionFile::MissionFile() : mSetup(std::make_unique<SetupFile>()), mScript(std::make_unique<ScriptData>()) {
    mVersionNumber = kCurrentVersion;
}

// The base is default-built rather than copied, so the new object starts with its own reference
// count. The parts are created first because CopyFields assigns into them.
MissionFile::MissionFile(const MissionFile& other)
    : XMLDataFile(), mSetup(std::make_unique<SetupFile>()), mScript(std::make_unique<ScriptData>()) {
    CopyFields(other);
}

// Assigns into the existing parts instead of replacing them, so the mission keeps the same setup
// and script objects.
MissionFile& MissionFile::operator=(const MissionFile& other) {
    if (this != &other) {
        CopyFields(other);
    }
    return *this;
}

// The fields are listed by hand: a new one must be added here and in Reset, and if it is streamed
// also in Write, Read and GetStreamSize. The parts are copied by value, so two missions never
// share them. mLoadingLevel is left out because it matters only while a load is running.
void MissionFile::CopyFields(const MissionFile& other) {
    // The object's own reference count is not the mission's to copy.
    mLoaded = other.mLoaded;
    mVersionNumber = other.mVersionNumber;
    mFileName = other.mFileName;
    mLoadLevel = other.mLoadLevel;
    mEnvironment = other.mEnvironment;
    mMapShots = other.mMapShots;
    mMapName = other.mMapName;
    mMapNameId = other.mMapNameId;
    mGameTypes = other.mGameTypes;
    mSpot = other.mSpot;
    mRain = other.mRain;
    mSnow = other.mSnow;
    mWeather = other.mWeather;
    mWind = other.mWind;
    mFogOverride = other.mFogOverride;
    mNear = other.mNear;
    mFar = other.mFar;
    mRed = other.mRed;
    mGreen = other.mGreen;
    mBlue = other.mBlue;
    mPoints = other.mPoints;
    mBases = other.mBases;
    mCentralArea = other.mCentralArea;
    mRecon = other.mRecon;
    mSinglePlayer = other.mSinglePlayer;
    mCoop = other.mCoop;
    mSolo = other.mSolo;
    mTeam = other.mTeam;
    mRequiresUnlocking = other.mRequiresUnlocking;
    mName = other.mName;
    mNameId = other.mNameId;
    mLocationText = other.mLocationText;
    mLocationId = other.mLocationId;
    mDateText = other.mDateText;
    mDateId = other.mDateId;
    mTimeText = other.mTimeText;
    mTimeId = other.mTimeId;
    mBriefingText = other.mBriefingText;
    mBriefingId = other.mBriefingId;
    mWeatherIndex = other.mWeatherIndex;
    mAvailableOutfits = other.mAvailableOutfits;
    *mSetup = *other.mSetup;
    *mScript = *other.mScript;
}

// Returns to an unloaded custom mission. mFileName is deliberately absent, since the owner finds
// the record under it, and the parts are cleared in place rather than recreated.
void MissionFile::Reset() {
    mLoaded = 0;
    mVersionNumber = kCurrentVersion;
    mLoadLevel = kLevel_None;
    mEnvironment = KvFileName("");
    mMapShots = KvFileName("");
    // This text is what GetMapName falls back on, because the id below is -1.
    mMapName = "Custom Map";
    mMapNameId = -1;
    mGameTypes = 0;
    mSpot = 90.0f;
    mRain = 0;
    mSnow = 0;
    mWeather = 0.5f;
    mWind = 0.5f;
    mFogOverride = 0;
    mNear = 80.0f;
    mFar = 100.0f;
    mRed = 170;
    mGreen = 170;
    mBlue = 170;
    mPoints = 0;
    mBases = 0;
    mCentralArea = 0;
    mRecon = 0;
    mSinglePlayer = 0;
    mCoop = 0;
    mSolo = 0;
    mTeam = 0;
    mRequiresUnlocking = 0;
    mName = "Custom Mission";
    mNameId = -1;
    mLocationText = "";
    mLocationId = -1;
    mDateText = "";
    mDateId = -1;
    mTimeText = "";
    mTimeId = -1;
    mBriefingText = "";
    mBriefingId = -1;
    mWeatherIndex = 0;
    mAvailableOutfits.SetSize(0);
    mSetup->Clear();
    mScript->Clear();
}

// Reads the whole file, including the Editor section.
bool MissionFile::Load(int32_t fileId) {
    return LoadToLevel(fileId, kLevel_Full);
}

// Ends at the Editor element, so notes and script source kept there are not read.
bool MissionFile::LoadEngine(int32_t fileId) {
    return LoadToLevel(fileId, kLevel_Engine);
}

// Ends at the Engine element. A Lobby section is therefore read only if it stands before Engine.
bool MissionFile::LoadShell(int32_t fileId) {
    return LoadToLevel(fileId, kLevel_Shell);
}

// The level travels in a member because the base frame calls the virtual methods without passing
// it on. It has to be set before the base Load, which asks for the stop tag and hands over
// elements.
bool MissionFile::LoadToLevel(int32_t fileId, int32_t level) {
    mLoadingLevel = level;
    const bool loaded = XMLDataFile::Load(fileId);
    // Back to the full level on success and failure alike. CheckLoaded has already copied the
    // level that was reached into mLoadLevel.
    mLoadingLevel = kLevel_Full;
    if (!loaded) {
        // A half-walked file must not look like a mission.
        Reset();
    }
    return loaded;
}

// Names the first section the current level does not want; null reads to the end of the file.
const char* MissionFile::GetStopTag() const {
    switch (mLoadingLevel) {
    case kLevel_Shell:
        return "Engine";
    case kLevel_Engine:
        return "Editor";
    default:
        return nullptr;
    }
}

// Refuses nothing; it records that the walk succeeded and how deep it went. mLoadLevel later
// decides how much Write sends.
bool MissionFile::CheckLoaded(int32_t fileId) {
    (void)fileId;
    mLoaded = 1;
    mLoadLevel = mLoadingLevel;
    return true;
}

// The level tests on Engine and Editor repeat what the stop tag does, so a shallow load leaves
// those fields alone even if such an element is handed over. They rely on the level constants
// rising from shell to engine to full.
void MissionFile::ReadElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    if (name.EqualsChars("VersionNumber")) {
        mVersionNumber = XMLDataFloat(element.mValue.mText);
    } else if (name.EqualsChars("Shell")) {
        ReadShell(element);
    } else if (name.EqualsChars("Lobby")) {
        ReadLobby(element);
    } else if (name.EqualsChars("Engine") && mLoadingLevel >= kLevel_Engine) {
        ReadEngine(element);
    } else if (name.EqualsChars("Editor") && mLoadingLevel >= kLevel_Full) {
        ReadEditor(element);
    }
}

// Handles the flags that may stand in Shell or in Lobby. The result says whether the name was
// recognised, not whether the flag is on. The later element wins: Coop "1" in Shell followed by
// Coop "0" in Lobby ends as 0.
bool MissionFile::ReadSharedFlag(const KvXMLTag& element) {
    const KvString& name = element.mName;
    const bool on = XMLDataFlagOne(element.mValue.mText);
    uint8_t* flag = nullptr;
    if (name.EqualsChars("Coop")) {
        flag = &mCoop;
    } else if (name.EqualsChars("Solo")) {
        flag = &mSolo;
    } else if (name.EqualsChars("Team")) {
        flag = &mTeam;
    } else if (name.EqualsChars("RequiresUnlocking")) {
        flag = &mRequiresUnlocking;
    } else {
        return false;
    }
    *flag = on ? 1 : 0;
    return true;
}

// Walks the children in document order, so a repeated element overwrites the earlier value.
// ReadSharedFlag sits in the chain as a condition with an empty body, because it has already
// stored the flag when it answers true.
void MissionFile::ReadShell(const KvXMLTag& shell) {
    for (const KvXMLTag* child = shell.mFirstChild; child; child = child->mNextSibling) {
        const KvString& name = child->mName;
        const KvString& text = child->mValue.mText;
        // Worked out for every child, but used only by the flag branches.
        const uint8_t on = XMLDataFlagOne(text) ? 1 : 0;
        if (name.EqualsChars("Environment")) {
            mEnvironment = KvFileName(text);
            // Only the environment name is lower-cased; MapShots keeps the case of the file.
            mEnvironment.MakeLower();
        } else if (name.EqualsChars("MapShots")) {
            mMapShots = KvFileName(text);
        } else if (name.EqualsChars("MapName")) {
            mMapName = text;
        } else if (name.EqualsChars("MapNameId")) {
            mMapNameId = XMLDataInt(text);
        } else if (name.EqualsChars("Name")) {
            mName = text;
        } else if (name.EqualsChars("NameId")) {
            mNameId = XMLDataInt(text);
        } else if (name.EqualsChars("SinglePlayer")) {
            mSinglePlayer = on;
        } else if (name.EqualsChars("GameTypes")) {
            mGameTypes = on;
        } else if (ReadSharedFlag(*child)) {
        } else if (name.EqualsChars("Points")) {
            mPoints = on;
        } else if (name.EqualsChars("Bases")) {
            mBases = on;
        } else if (name.EqualsChars("CentralArea")) {
            mCentralArea = on;
        } else if (name.EqualsChars("Recon")) {
            mRecon = on;
        } else {
            // The answer is ignored, so a name that the setup does not know either is passed over
            // silently.
            mSetup->ReadZoneElement(*child);
        }
    }
}

void MissionFile::ReadLobby(const KvXMLTag& lobby) {
    for (const KvXMLTag* child = lobby.mFirstChild; child; child = child->mNextSibling) {
        if (ReadSharedFlag(*child)) {
            continue;
        }
        if (child->mName.EqualsChars("LobbyCfg")) {
            // Sets the flag both ways: "3" turns Solo on, and any other text turns it off even if
            // Shell had it on. A Solo element later in the lobby overrides this again.
            mSolo = child->mValue.mText.EqualsChars("3") ? 1 : 0;
        } else {
            mSetup->ReadZoneElement(*child);
        }
    }
}

// Answers true when the element was one of these, so that ReadEngine does not offer it to the
// weather reader.
bool MissionFile::ReadBriefingElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    const KvString& text = element.mValue.mText;
    if (name.EqualsChars("LocationText")) {
        mLocationText = text;
    } else if (name.EqualsChars("LocationId")) {
        mLocationId = XMLDataInt(text);
    } else if (name.EqualsChars("DateText")) {
        mDateText = text;
    } else if (name.EqualsChars("DateId")) {
        mDateId = XMLDataInt(text);
    } else if (name.EqualsChars("TimeText")) {
        mTimeText = text;
    } else if (name.EqualsChars("TimeId")) {
        mTimeId = XMLDataInt(text);
    } else if (name.EqualsChars("WeatherIndex")) {
        mWeatherIndex = XMLDataInt(text);
    } else if (name.EqualsChars("BriefingText")) {
        mBriefingText = text;
    } else if (name.EqualsChars("BriefingId")) {
        mBriefingId = XMLDataInt(text);
    } else if (name.EqualsChars("AvailableOutfits")) {
        // Names are appended, so a second AvailableOutfits section extends the list instead of
        // replacing it. Children with other names are skipped.
        for (const KvXMLTag* outfit = element.mFirstChild; outfit; outfit = outfit->mNextSibling) {
            if (outfit->mName.EqualsChars("OutfitFile")) {
                mAvailableOutfits.Add(KvFileName(outfit->mValue.mText));
            }
        }
    } else {
        return false;
    }
    return true;
}

// Rain and snow need exactly "1", while the two amounts are stored as read, without a range check.
bool MissionFile::ReadWeatherElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    const KvString& text = element.mValue.mText;
    if (name.EqualsChars("Rain")) {
        mRain = XMLDataFlagOne(text) ? 1 : 0;
    } else if (name.EqualsChars("Snow")) {
        mSnow = XMLDataFlagOne(text) ? 1 : 0;
    } else if (name.EqualsChars("Weather")) {
        mWeather = XMLDataFloat(text);
    } else if (name.EqualsChars("Wind")) {
        mWind = XMLDataFloat(text);
    } else if (name.EqualsChars("FogOverride")) {
        // The element's presence is the switch; its text is not looked at.
        mFogOverride = 1;
        // Attributes that are missing leave their fields alone: with only Near="20", mNear becomes
        // 20 and the far distance, colours and spot stay as they were.
        for (const KvXMLAttribute& attribute : element.mAttributes) {
            const KvString& attr = attribute.mName;
            if (attr.EqualsChars("Near")) {
                mNear = XMLDataFloat(attribute.mValue);
            } else if (attr.EqualsChars("Far")) {
                mFar = XMLDataFloat(attribute.mValue);
            } else if (attr.EqualsChars("Red")) {
                mRed = XMLDataInt(attribute.mValue);
            } else if (attr.EqualsChars("Green")) {
                mGreen = XMLDataInt(attribute.mValue);
            } else if (attr.EqualsChars("Blue")) {
                mBlue = XMLDataInt(attribute.mValue);
            } else if (attr.EqualsChars("Spot")) {
                mSpot = XMLDataFloat(attribute.mValue);
            }
        }
    } else {
        return false;
    }
    return true;
}

void MissionFile::ReadEngine(const KvXMLTag& engine) {
    for (const KvXMLTag* child = engine.mFirstChild; child; child = child->mNextSibling) {
        // The order decides who gets an element: the first reader that answers true ends the
        // chain. A name added to the setup or script reader therefore hides the same name from the
        // readers after it.
        if (mSetup->ReadEngineElement(*child) || mScript->ReadElement(child) || ReadBriefingElement(*child)) {
            continue;
        }
        ReadWeatherElement(*child);
    }
}

// The setup has first claim here too; only what it declines reaches the script.
void MissionFile::ReadEditor(const KvXMLTag& editor) {
    for (const KvXMLTag* child = editor.mFirstChild; child; child = child->mNextSibling) {
        if (!mSetup->ReadEditorElement(*child)) {
            mScript->ReadElement(child);
        }
    }
}

// Derives the four map flags from the zones and overwrites whatever the file had set.
void MissionFile::UpdateGameTypeFlags() {
    bool points[36] = {};
    bool bases[4] = {};
    bool central = false;
    bool reconIn = false;
    bool reconOut = false;
    for (const SetupFileZoneEntry& zone : mSetup->mZones) {
        // Values outside 0 to 35 are skipped, which also keeps them from indexing past the array.
        // Several zones with the same point mark one slot.
        if (zone.mPoint >= 0 && zone.mPoint < 36) {
            points[zone.mPoint] = true;
        }
        if (zone.mBase >= 0 && zone.mBase < 4) {
            bases[zone.mBase] = true;
        }
        central = central || zone.mCentralArea;
        reconIn = reconIn || zone.mReconIn;
        reconOut = reconOut || zone.mReconOut;
    }
    // Every slot must be filled: zones covering points 0 to 34 but not 35 leave mPoints at 0. The
    // four bases follow the same rule.
    bool allPoints = true;
    for (bool p : points) {
        allPoints = allPoints && p;
    }
    bool allBases = true;
    for (bool b : bases) {
        allBases = allBases && b;
    }
    mPoints = allPoints ? 1 : 0;
    mBases = allBases ? 1 : 0;
    mCentralArea = central ? 1 : 0;
    // Needs both an in and an out zone, which may be different zones.
    mRecon = reconIn && reconOut ? 1 : 0;
}

bool MissionFile::Save(int32_t fileId) {
    // Must come before the base Save, because WriteElements is const and writes the flags as it
    // finds them. The new flags stay in the record even if the save then fails.
    UpdateGameTypeFlags();
    return XMLDataFile::Save(fileId);
}

// Shell, Engine and Editor must keep this order: partial loads stop at the first Engine or Editor
// element, so anything moved behind it would be lost to them.
void MissionFile::WriteElements(KvXMLTag& root) const {
    // Writes the current version, not the one the mission was loaded with.
    XMLDataAddText(root, "VersionNumber", XMLDataFormatF(kCurrentVersion));

    KvXMLTag& shell = *XMLDataAddElement(root, "Shell");
    XMLDataAddText(shell, "Environment", mEnvironment);
    XMLDataAddText(shell, "MapShots", mMapShots);
    XMLDataAddText(shell, "MapName", mMapName);
    MissionAddId(shell, "MapNameId", mMapNameId);
    XMLDataAddText(shell, "Name", mName);
    MissionAddId(shell, "NameId", mNameId);
    MissionAddFlag(shell, "SinglePlayer", mSinglePlayer);
    MissionAddFlag(shell, "GameTypes", mGameTypes);
    // No Lobby section is written. The flags read from it come out here under Shell, where
    // ReadShell knows the same names, and a LobbyCfg of "3" comes out as Solo.
    MissionAddFlag(shell, "Coop", mCoop);
    MissionAddFlag(shell, "Solo", mSolo);
    MissionAddFlag(shell, "Team", mTeam);
    MissionAddFlag(shell, "RequiresUnlocking", mRequiresUnlocking);
    MissionAddFlag(shell, "Points", mPoints);
    MissionAddFlag(shell, "Bases", mBases);
    MissionAddFlag(shell, "CentralArea", mCentralArea);
    MissionAddFlag(shell, "Recon", mRecon);

    KvXMLTag& engine = *XMLDataAddElement(root, "Engine");
    MissionAddFlag(engine, "Rain", mRain);
    MissionAddFlag(engine, "Snow", mSnow);
    // The amount is saved only with rain or snow switched on, so the mWeather of a dry mission
    // does not reach the file.
    if (mRain || mSnow) {
        XMLDataAddText(engine, "Weather", XMLDataFormatG(mWeather));
    }
    XMLDataAddText(engine, "Wind", XMLDataFormatG(mWind));
    // Since the element alone switches the override on when read, it must be left out when the
    // flag is off. The distances, colours and spot are then not saved.
    if (mFogOverride) {
        KvXMLTag& fog = *XMLDataAddElement(engine, "FogOverride");
        fog.AddAttributeString(KvString("Near"), XMLDataFormatG(mNear));
        fog.AddAttributeString(KvString("Far"), XMLDataFormatG(mFar));
        fog.AddAttributeString(KvString("Red"), XMLDataFormatD(mRed));
        fog.AddAttributeString(KvString("Green"), XMLDataFormatD(mGreen));
        fog.AddAttributeString(KvString("Blue"), XMLDataFormatD(mBlue));
        fog.AddAttributeString(KvString("Spot"), XMLDataFormatG(mSpot));
    }
    XMLDataAddText(engine, "LocationText", mLocationText);
    MissionAddId(engine, "LocationId", mLocationId);
    XMLDataAddText(engine, "DateText", mDateText);
    MissionAddId(engine, "DateId", mDateId);
    XMLDataAddText(engine, "TimeText", mTimeText);
    MissionAddId(engine, "TimeId", mTimeId);
    XMLDataAddText(engine, "BriefingText", mBriefingText);
    MissionAddId(engine, "BriefingId", mBriefingId);
    XMLDataAddText(engine, "WeatherIndex", XMLDataFormatD(mWeatherIndex));
    KvXMLTag& outfits = *XMLDataAddElement(engine, "AvailableOutfits");
    for (const KvFileName& outfit : mAvailableOutfits) {
        XMLDataAddText(outfits, "OutfitFile", outfit.GetFileName());
    }
    mSetup->WriteEngineSections(engine);
    mScript->WriteEngineElements(engine);

    KvXMLTag& editor = *XMLDataAddElement(root, "Editor");
    mSetup->WriteNoteList(editor);
    mScript->WriteScriptSource(editor);
}

// mLoadLevel goes out ahead of the other mission fields because the reader needs it to know
// whether the engine half follows.
void MissionFile::Write(KvBinaryWriter& out) const {
    XMLDataFile::Write(out);
    out.WriteI32(mLoadLevel);
    WriteKvString(out, mMapShots);
    MissionWriteIdText(out, mMapNameId, mMapName);
    out.WriteU8(mGameTypes);
    out.WriteU8(mPoints);
    out.WriteU8(mBases);
    out.WriteU8(mCentralArea);
    out.WriteU8(mRecon);
    MissionWriteIdText(out, mNameId, mName);
    out.WriteU8(mSinglePlayer);
    out.WriteU8(mCoop);
    out.WriteU8(mSolo);
    out.WriteU8(mTeam);
    out.WriteU8(mRequiresUnlocking);
    // A mission loaded only to shell level has no engine data to send, so its stream ends here.
    if (mLoadLevel < kLevel_Engine) {
        return;
    }
    // The environment travels with the engine half although the XML keeps it under Shell, so a
    // shell-level stream arrives without it.
    WriteKvString(out, mEnvironment);
    MissionWriteIdText(out, mLocationId, mLocationText);
    MissionWriteIdText(out, mDateId, mDateText);
    MissionWriteIdText(out, mTimeId, mTimeText);
    MissionWriteIdText(out, mBriefingId, mBriefingText);
    out.WriteI32(mWeatherIndex);
    mSetup->WriteBinary(out);
    mScript->WriteBinary(out);
}

void MissionFile::Read(KvBinaryReader& in) {
    // Kept because the base Read replaces mFileName and Reset does not restore it.
    const KvFileName previousName = mFileName;
    // Gives defaults to everything the stream may omit: texts replaced by an id, and the whole
    // engine half at shell level.
    Reset();
    XMLDataFile::Read(in);
    mLoadLevel = in.ReadI32();
    ReadKvString(in, mMapShots);
    MissionReadIdText(in, mMapNameId, mMapName);
    mGameTypes = in.ReadU8();
    mPoints = in.ReadU8();
    mBases = in.ReadU8();
    mCentralArea = in.ReadU8();
    mRecon = in.ReadU8();
    MissionReadIdText(in, mNameId, mName);
    mSinglePlayer = in.ReadU8();
    mCoop = in.ReadU8();
    mSolo = in.ReadU8();
    mTeam = in.ReadU8();
    mRequiresUnlocking = in.ReadU8();
    // The stream state is tested first, since a level taken from a damaged stream says nothing
    // about what follows.
    if (in.Ok() && mLoadLevel >= kLevel_Engine) {
        ReadKvString(in, mEnvironment);
        MissionReadIdText(in, mLocationId, mLocationText);
        MissionReadIdText(in, mDateId, mDateText);
        MissionReadIdText(in, mTimeId, mTimeText);
        MissionReadIdText(in, mBriefingId, mBriefingText);
        mWeatherIndex = in.ReadI32();
        // Checked before each part, so that neither starts on a stream that has already failed.
        if (in.Ok()) {
            mSetup->ReadBinary(in);
        }
        if (in.Ok()) {
            mScript->ReadBinary(in);
        }
    }
    if (!in.Ok()) {
        in.ReportDamage("MissionFile");
        // A damaged mission is no mission: the defaults, and not loaded.
        Reset();
        mFileName = previousName;
        return;
    }
    // The loaded mark is not streamed; a complete read sets it.
    mLoaded = 1;
}

// Mirrors Write term by term. The first 4 is the load level, and the two fives are the flag bytes
// after each name. With both name ids set, a shell-level mission takes 4 + 4 + 5 + 4 + 5 = 22
// bytes besides the base part and the map shots string.
uint32_t MissionFile::GetStreamSize() const {
    uint32_t size = XMLDataFile::GetStreamSize() + 4 + XMLDataStringSize(mMapShots) +
                    MissionIdTextSize(mMapNameId, mMapName) + 5 + MissionIdTextSize(mNameId, mName) + 5;
    // Must be the same condition under which Write continues past the shell fields; the lone 4 is
    // the weather index.
    if (mLoadLevel >= kLevel_Engine) {
        size += XMLDataStringSize(mEnvironment) + MissionIdTextSize(mLocationId, mLocationText) +
                MissionIdTextSize(mDateId, mDateText) + MissionIdTextSize(mTimeId, mTimeText) +
                MissionIdTextSize(mBriefingId, mBriefingText) + 4 + mSetup->GetBinarySize() +
                mScript->GetBinarySize();
    }
    return size;
}

KvWString MissionFile::GetMapName() const {
    return MissionShownText(mMapNameId, mMapName);
}

KvWString MissionFile::GetName() const {
    return MissionShownText(mNameId, mName);
}

// After reading a shell-level stream the id is -1 and the text is empty, so this gives an empty
// string.
KvWString MissionFile::GetBriefing() const {
    return MissionShownText(mBriefingId, mBriefingText);
}
