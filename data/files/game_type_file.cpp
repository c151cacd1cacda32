/*
 * Loads, saves and streams the description of a game type, and gives its name and comment as
 * display text. Elements that are not its own go to the attached script data, which therefore has
 * to exist before Reset or any text load or save. CheckLoaded condenses the script's dependency
 * lists into one flag and marks the record loaded. The binary form carries that flag but not the
 * script.
 */
#include "data/files/game_type_file.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "foundation/xml/xml_tag.h"

bool GameTypeFile::Load(int32_t fileId) {
    // Cleared before the base class starts, so a reload does not keep the mark from an earlier
    // one; CheckLoaded sets it again.
    mLoaded = 0;
    return XMLDataFile::Load(fileId);
}

void GameTypeFile::Reset() {
    mVersionNumber = 1.0f;
    mName = "";
    // -1 means no string id: GetName then uses mName, and WriteElements leaves the element out.
    // mCommentId works the same way.
    mNameId = -1;
    mComment = "";
    mCommentId = -1;
    mLobbyCfg = 1;
    mMaxNumberSinglePlayerMembers = 3;
    mInsertion = 0;
    mPoints = 0;
    mBases = 0;
    mCentralArea = 0;
    mRecon = 0;
    HasDependencies = 0;
    // Script data from an earlier load would otherwise mix with the new elements, which are added
    // through ReadElement.
    mScript->Clear();
}

void GameTypeFile::ReadElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    const KvString& text = element.mValue.mText;
    if (name.EqualsChars("VersionNumber")) {
        mVersionNumber = XMLDataFloat(text);
    } else if (name.EqualsChars("Name")) {
        mName = text;
    } else if (name.EqualsChars("NameId")) {
        mNameId = XMLDataInt(text);
    } else if (name.EqualsChars("Comment")) {
        mComment = text;
    } else if (name.EqualsChars("CommentId")) {
        mCommentId = XMLDataInt(text);
    } else if (name.EqualsChars("LobbyCfg")) {
        mLobbyCfg = XMLDataInt(text);
    } else if (name.EqualsChars("MaxNumberSinglePlayerMembers")) {
        mMaxNumberSinglePlayerMembers = XMLDataInt(text);
    } else if (name.EqualsChars("Insertion")) {
        mInsertion = XMLDataInt(text);
    } else if (name.EqualsChars("Points")) {
        // This flag and the three below become 1 only for the text "1"; other text gives 0.
        mPoints = XMLDataFlagOne(text) ? 1 : 0;
    } else if (name.EqualsChars("Bases")) {
        mBases = XMLDataFlagOne(text) ? 1 : 0;
    } else if (name.EqualsChars("CentralArea")) {
        mCentralArea = XMLDataFlagOne(text) ? 1 : 0;
    } else if (name.EqualsChars("Recon")) {
        mRecon = XMLDataFlagOne(text) ? 1 : 0;
    } else {
        // Whatever is not matched above is offered to the script, and its answer is not looked at,
        // so an unknown element does not stop the load.
        mScript->ReadElement(&element);
    }
}

bool GameTypeFile::CheckLoaded(int32_t fileId) {
    (void)fileId;
    // Worked out from nothing each time, so an older 1 cannot remain when the lists are now empty.
    HasDependencies = 0;
    // Doors are left out: a game type that needs only doors is offered on every mission.
    for (int32_t kind = 0; kind < ScriptData::kDependency_Door; ++kind) {
        // One entry in any list below kDependency_Door is enough to set the flag. This relies on
        // the enum order: a kind placed after Door would not be counted.
        if (mScript->mDependencies[kind].GetCount() > 0) {
            HasDependencies = 1;
        }
    }
    mLoaded = 1;
    return true;
}

void GameTypeFile::WriteElements(KvXMLTag& root) const {
    XMLDataAddText(root, "VersionNumber", XMLDataFormatF(mVersionNumber));
    XMLDataAddText(root, "Name", mName);
    // Omitting the element is lossless, because Reset puts -1 back before a load.
    if (mNameId != -1) {
        XMLDataAddText(root, "NameId", XMLDataFormatD(mNameId));
    }
    XMLDataAddText(root, "Comment", mComment);
    if (mCommentId != -1) {
        XMLDataAddText(root, "CommentId", XMLDataFormatD(mCommentId));
    }
    XMLDataAddText(root, "LobbyCfg", XMLDataFormatD(mLobbyCfg));
    // Always written: a missing element loads as 3, so leaving out a 0 would turn it into 3.
    XMLDataAddText(root, "MaxNumberSinglePlayerMembers", XMLDataFormatD(mMaxNumberSinglePlayerMembers));
    XMLDataAddText(root, "Insertion", XMLDataFormatD(mInsertion));
    const KvString one("1");
    // The four flags are written only when set, since a missing element loads as 0.
    if (mPoints) {
        XMLDataAddText(root, "Points", one);
    }
    if (mBases) {
        XMLDataAddText(root, "Bases", one);
    }
    if (mCentralArea) {
        XMLDataAddText(root, "CentralArea", one);
    }
    if (mRecon) {
        XMLDataAddText(root, "Recon", one);
    }
    mScript->WriteEngineElements(root);
    mScript->WriteScriptSource(root);
}

// Must take the fields in the order Write puts them out. mInsertion and the script are not in the
// stream and keep the values the object already had.
void GameTypeFile::Read(KvBinaryReader& in) {
    XMLDataFile::Read(in);
    ReadKvString(in, mName);
    mNameId = in.ReadI32();
    ReadKvString(in, mComment);
    mCommentId = in.ReadI32();
    mLobbyCfg = in.ReadI32();
    mMaxNumberSinglePlayerMembers = in.ReadI32();
    mPoints = in.ReadU8();
    mBases = in.ReadU8();
    mCentralArea = in.ReadU8();
    mRecon = in.ReadU8();
    // Streamed as a byte because the dependency lists it is computed from are not, so the receiver
    // could not work it out.
    HasDependencies = in.ReadU8();
}

void GameTypeFile::Write(KvBinaryWriter& out) const {
    XMLDataFile::Write(out);
    WriteKvString(out, mName);
    out.WriteI32(mNameId);
    WriteKvString(out, mComment);
    out.WriteI32(mCommentId);
    out.WriteI32(mLobbyCfg);
    out.WriteI32(mMaxNumberSinglePlayerMembers);
    out.WriteU8(mPoints);
    out.WriteU8(mBases);
    out.WriteU8(mCentralArea);
    out.WriteU8(mRecon);
    out.WriteU8(HasDependencies);
}

uint32_t GameTypeFile::GetStreamSize() const {
    // 37 is the fixed part: version 4, three string lengths 12, four integers 16 and five flag
    // bytes. A field added to Write must be added here too.
    return 37 + mFileName.Capacity() + mName.Capacity() + mComment.Capacity();
}

// Prefers the string table and falls back to mName when there is no id or no string manager. Once
// a manager is found its result is returned as it is, without trying mName.
KvWString GameTypeFile::GetName() const {
    KvWString text;
    // -1 has to be ruled out before the cast below, which would turn it into 4294967295.
    if (mNameId != -1) {
        if (const KvStrMgr* strings = GetStrMgr()) {
            return strings->GetString(text, static_cast<uint32_t>(mNameId));
        }
    }
    return KvWString(mName);
}

// Follows the same path as GetName, with mCommentId and mComment.
KvWString GameTypeFile::GetComment() const {
    KvWString text;
    if (mCommentId != -1) {
        if (const KvStrMgr* strings = GetStrMgr()) {
            return strings->GetString(text, static_cast<uint32_t>(mCommentId));
        }
    }
    return KvWString(mComment);
}
