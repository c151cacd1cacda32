/*
 * Reads the waypoints, sounds and default plans of a setup from XML elements and writes them back
 * as attributes and, for sounds and plans, "Point" children. Waypoints and sounds are given one
 * attribute at a time and answer false for a name they do not know; a default plan walks its whole
 * element itself, because there the order of the attributes decides which point a value belongs
 * to. The writers use a fixed order, leave out several values that equal their default, and drop
 * some that the entry's other fields make meaningless.
 */
#include "data/mission/setup_route_entries.h"

#include <cstdio>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/xml/xml_tag.h"

namespace {

// "%1f": six decimals.
KvString RouteFormatPeriod(float value) {
    // The largest finite float has 39 digits before the point; with a sign, the point and six
    // decimals that makes 47 characters, so 64 is enough.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%1f", static_cast<double>(value));
    return KvString(buffer);
}

// "Pos" and "Lvl" of an element, 0 when absent.
SetupFilePoint RouteReadPoint(const KvXMLTag& element) {
    SetupFilePoint point;
    // A name given twice keeps its last value, and names other than these two are passed over.
    for (const KvXMLAttribute& attribute : element.mAttributes) {
        if (attribute.mName.EqualsChars("Pos")) {
            point.mPos = SetupAttrPoint(attribute.mValue);
        } else if (attribute.mName.EqualsChars("Lvl")) {
            point.mLevel = SetupAttrInt(attribute.mValue);
        }
    }
    return point;
}

} // namespace

// Copies as the derived type, so a caller that holds only the base still gets the links with their
// paths, the text and the plan.
std::unique_ptr<SetupObjectEntry> SetupFileWaypointEntry::Clone() const {
    return std::make_unique<SetupFileWaypointEntry>(*this);
}

bool SetupFileWaypointEntry::AddLink(int32_t target) {
    // The count is a public field, so both ends are checked before it is used as an index into the
    // fixed array.
    if (mLinkCount < 0 || mLinkCount >= kMaxLinks) {
        return false;
    }
    // Only the id is stored; the path of the link is left as it is.
    mLinks[mLinkCount].mVaskId = target;
    ++mLinkCount;
    return true;
}

// Gathers characters up to each ";" and hands the finished token to AddLink, which appends behind
// links already there. "4;7;" gives 4 and 7, but "4;7" gives only 4, since nothing ends the 7.
void SetupFileWaypointEntry::ReadLinks(const KvString& text) {
    const char* chars = text.Chars();
    if (!chars) {
        return;
    }
    std::string token;
    // Limits the message to one per call: of ten ids the ninth is logged and the tenth is refused
    // silently.
    bool reported = false;
    for (const char* c = chars; *c; ++c) {
        if (*c != ';') {
            token += *c;
            continue;
        }
        // An empty token is not skipped but converted like any other, so ";;" takes up two links,
        // both to id 0.
        if (!AddLink(SetupAttrInt(KvString(token.c_str()))) && !reported) {
            KvLog("SetupFile::ReadWaypointList: waypoint ", mVaskId, " lists more than ", kMaxLinks,
                  " links; the rest are ignored");
            reported = true;
        }
        // Cleared after a refused id as well, or the next id would be joined to this one.
        token.clear();
    }
}

bool SetupFileWaypointEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    const KvString& name = attribute.mName;
    const KvString& value = attribute.mValue;
    if (name.EqualsChars("VaskId")) {
        mVaskId = SetupAttrInt(value);
    } else if (name.EqualsChars("Pos")) {
        mPos = SetupAttrPoint(value);
    } else if (name.EqualsChars("Lvl")) {
        mLvl = SetupAttrInt(value);
    } else if (name.EqualsChars("Action")) {
        mAction = SetupAttrInt(value);
    } else if (name.EqualsChars("Text")) {
        mText = value;
    } else if (name.EqualsChars("TextId")) {
        mTextId = SetupAttrInt(value);
    } else if (name.EqualsChars("Links")) {
        ReadLinks(value);
    } else if (name.EqualsChars("Plan")) {
        // The flag records that the attribute was there, since a plan of 0 is a valid value and
        // could not be told from an absent one.
        mPlan = SetupAttrInt(value);
        mHasPlan = 1;
    } else {
        return false;
    }
    return true;
}

// Built paths are not part of the output; of each link only the id is written.
void SetupFileWaypointEntry::WriteAttributes(KvXMLTag& element) const {
    SetupAdd(element, "VaskId", SetupFormatInt(mVaskId));
    SetupAdd(element, "Pos", SetupFormatPoint(mPos));
    SetupAddNonZero(element, "Lvl", mLvl);
    // Text belongs to the action; without one it is not kept.
    if (mAction != 0) {
        SetupAdd(element, "Action", SetupFormatInt(mAction));
        if (!mText.IsEmpty()) {
            SetupAdd(element, "Text", mText);
        }
        // -1 is the default, so leaving it out reads back the same.
        if (mTextId != -1) {
            SetupAdd(element, "TextId", SetupFormatInt(mTextId));
        }
    }
    if (mLinkCount > 0) {
        std::string links;
        // The second bound keeps the loop inside the array even if the public count was set above
        // kMaxLinks.
        for (int32_t i = 0; i < mLinkCount && i < kMaxLinks; ++i) {
            links += SetupFormatInt(mLinks[i].mVaskId).Chars();
            links += ';';
        }
        element.AddAttribute("Links", links.c_str());
    }
    if (mHasPlan) {
        SetupAdd(element, "Plan", SetupFormatInt(mPlan));
    }
}

std::unique_ptr<SetupObjectEntry> SetupFileSoundEntry::Clone() const {
    return std::make_unique<SetupFileSoundEntry>(*this);
}

bool SetupFileSoundEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    const KvString& name = attribute.mName;
    const KvString& value = attribute.mValue;
    if (name.EqualsChars("VaskId")) {
        mVaskId = SetupAttrInt(value);
    } else if (name.EqualsChars("File")) {
        mFile = KvFileName(value);
    } else if (name.EqualsChars("Volume")) {
        mVolume = SetupAttrFloat(value);
    } else if (name.EqualsChars("MinPeriod")) {
        mMinPeriod = SetupAttrFloat(value);
    } else if (name.EqualsChars("MaxPeriod")) {
        mMaxPeriod = SetupAttrFloat(value);
    } else if (name.EqualsChars("Height")) {
        mHeight = SetupAttrFloat(value);
    } else if (name.EqualsChars("Speed")) {
        mSpeed = SetupAttrFloat(value);
    } else if (name.EqualsChars("MaxPlays")) {
        mMaxPlays = SetupAttrInt(value);
    } else if (name.EqualsChars("DisableProp")) {
        mDisableProp = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("Is3D") || name.EqualsChars("3D")) {
        // Both spellings are read, but WriteElement uses only "Is3D".
        mIs3D = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("Grounded")) {
        mGrounded = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("Type")) {
        mType = SetupAttrInt(value);
    } else if (name.EqualsChars("Pos")) {
        // Needs at least one point, which the constructor provides. Points appended by ReadPoints
        // go behind it, so the sound's own position stays the first whichever is read earlier.
        mPoints.front().mPos = SetupAttrPoint(value);
    } else if (name.EqualsChars("Lvl")) {
        mPoints.front().mLevel = SetupAttrInt(value);
    } else {
        return false;
    }
    return true;
}

void SetupFileSoundEntry::ReadPoints(const KvXMLTag& element) {
    // Appends without clearing, so a second call with the same element would double the further
    // points.
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        mPoints.push_back(RouteReadPoint(*child));
    }
}

void SetupFileSoundEntry::WriteElement(KvXMLTag& element) const {
    SetupAdd(element, "VaskId", SetupFormatInt(mVaskId));
    element.AddAttribute("File", mFile.Chars());
    SetupAdd(element, "Volume", SetupFormatFloat(mVolume));
    // Periods keep six decimals where the other floats go through SetupFormatFloat: 2.5 becomes
    // "2.500000", while a volume of 0.5 becomes "0.50".
    SetupAdd(element, "MinPeriod", RouteFormatPeriod(mMinPeriod));
    SetupAdd(element, "MaxPeriod", RouteFormatPeriod(mMaxPeriod));
    // The height of a sound that is not grounded is lost on writing and reads back as the default
    // 0.01.
    if (mGrounded) {
        SetupAdd(element, "Height", SetupFormatFloat(mHeight));
    }
    // Only a sound of type 2 plays at a speed.
    if (mType == 2) {
        SetupAdd(element, "Speed", SetupFormatFloat(mSpeed));
    }
    SetupAdd(element, "MaxPlays", SetupFormatInt(mMaxPlays));
    if (mDisableProp) {
        element.AddAttribute("DisableProp", "1");
    }
    // The default is 1, so only the 0 has to be written.
    if (!mIs3D) {
        element.AddAttribute("Is3D", "0");
    }
    if (mGrounded) {
        element.AddAttribute("Grounded", "1");
    }
    SetupAddNonZero(element, "Type", mType);
    // The vector is public and may have been emptied; a default point then stands in, so "Pos" is
    // written in any case.
    const SetupFilePoint first = mPoints.empty() ? SetupFilePoint{} : mPoints.front();
    SetupAdd(element, "Pos", SetupFormatPoint(first.mPos));
    SetupAddNonZero(element, "Lvl", first.mLevel);
    // Starts at 1 because the first point is already in the sound's own attributes; writing it
    // again would add a point on the next read.
    for (size_t i = 1; i < mPoints.size(); ++i) {
        KvXMLTag* point = NewXMLTag("Point");
        SetupAdd(*point, "Pos", SetupFormatPoint(mPoints[i].mPos));
        SetupAddNonZero(*point, "Lvl", mPoints[i].mLevel);
        element.AddChild(point);
    }
}

std::unique_ptr<SetupObjectEntry> SetupFileDefaultPlanEntry::Clone() const {
    return std::make_unique<SetupFileDefaultPlanEntry>(*this);
}

void SetupFileDefaultPlanEntry::ReadElement(const KvXMLTag& element) {
    for (const KvXMLAttribute& attribute : element.mAttributes) {
        if (attribute.mName.EqualsChars("VaskId")) {
            // The id is set before the points are read because the messages of ReadPoints name it.
            mVaskId = SetupAttrInt(attribute.mValue);
            ReadPoints(element);
        }
    }
}

// A new point begins at each "Pos", not at each child. A child with two "Pos" gives two points,
// and a "Lvl" placed before the "Pos" of the second child changes the point of the first.
void SetupFileDefaultPlanEntry::ReadPoints(const KvXMLTag& element) {
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        for (const KvXMLAttribute& attribute : child->mAttributes) {
            const KvString& name = attribute.mName;
            const KvString& value = attribute.mValue;
            if (name.EqualsChars("Pos")) {
                SetupFileDefaultPlanPoint point;
                point.mPos = SetupAttrPoint(value);
                mPoints.push_back(point);
                continue;
            }
            const bool known = name.EqualsChars("Lvl") || name.EqualsChars("AssociatedObjective") ||
                               name.EqualsChars("ScriptId");
            // Tested before the check for a missing point, so an unknown name is never logged.
            if (!known) {
                continue;
            }
            // These set a field of the point read last; before the first there is none.
            if (mPoints.empty()) {
                KvLog("SetupFile::ReadDefaultPlanList: default plan ", mVaskId, " gives ", name,
                      " before its first Pos; ignored");
                continue;
            }
            SetupFileDefaultPlanPoint& last = mPoints.back();
            if (name.EqualsChars("Lvl")) {
                last.mLvl = SetupAttrInt(value);
            } else if (name.EqualsChars("AssociatedObjective")) {
                last.mAssociatedObjective = value;
            } else {
                last.mScriptId = SetupAttrInt(value);
            }
        }
    }
}

void SetupFileDefaultPlanEntry::WriteElement(KvXMLTag& element) const {
    SetupAdd(element, "VaskId", SetupFormatInt(mVaskId));
    for (const SetupFileDefaultPlanPoint& point : mPoints) {
        KvXMLTag* child = NewXMLTag("Point");
        // "Pos" has to come first: ReadPoints gives the attributes after it to the point it
        // starts.
        SetupAdd(*child, "Pos", SetupFormatPoint(point.mPos));
        SetupAdd(*child, "Lvl", SetupFormatInt(point.mLvl));
        // Tests for allocated rather than non-empty text, so an objective given as "" is kept
        // apart from one that was absent.
        if (point.mAssociatedObjective.IsAllocated()) {
            SetupAdd(*child, "AssociatedObjective", point.mAssociatedObjective);
        }
        if (point.mScriptId != -1) {
            SetupAdd(*child, "ScriptId", SetupFormatInt(point.mScriptId));
        }
        element.AddChild(child);
    }
}
