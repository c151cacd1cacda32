/*
 * Converts plan actions to and from XML elements and copies whole plans. An action lists its
 * fields once, in VisitFields, and the two visitors here give that list its meaning: one stores a
 * single attribute into the matching field, the other adds attributes to a new element. A table
 * ordered by kind number creates actions from an element name or a number. Path points travel as
 * child elements and take a separate route from the attributes.
 */
#include "data/mission/plan_actions.h"

#include "foundation/xml/xml_tag.h"

namespace {

// Stores the one attribute whose name it was given.
class SetupActionReader : public SetupActionFields {
public:
    // Keeps a reference, so a reader must not outlive its attribute; ReadElement makes a new one
    // for each.
    explicit SetupActionReader(const KvXMLAttribute& attribute) : mAttribute(attribute) {}

    void Int(const char* name, int32_t& value, SetupWhen) override {
        if (Is(name)) {
            value = SetupAttrInt(mAttribute.mValue);
        }
    }
    void Float(const char* name, float& value, SetupWhen) override {
        if (Is(name)) {
            value = SetupAttrFloat(mAttribute.mValue);
        }
    }
    // Stores exactly 0 or 1, whatever SetupAttrFlag accepts as set.
    void Flag(const char* name, uint8_t& value) override {
        if (Is(name)) {
            value = SetupAttrFlag(mAttribute.mValue) ? 1 : 0;
        }
    }
    void Text(const char* name, KvString& value) override {
        if (Is(name)) {
            value = mAttribute.mValue;
        }
    }
    void File(const char* name, KvFileName& value) override {
        if (Is(name)) {
            value = KvFileName(mAttribute.mValue);
        }
    }
    void Point(const char* name, KvVector3& value) override {
        if (Is(name)) {
            value = SetupAttrPoint(mAttribute.mValue);
        }
    }

private:
    // A name that matches no field of the kind changes nothing, so unknown attributes are ignored
    // without an error.
    bool Is(const char* name) const { return mAttribute.mName.EqualsChars(name); }
    const KvXMLAttribute& mAttribute;
};

// Adds the attributes their conditions let through.
class SetupActionWriter : public SetupActionFields {
public:
    explicit SetupActionWriter(KvXMLTag& element) : mElement(element) {}

    // Leaving out a zero loses nothing for a field that defaults to 0: a new action read from the
    // element has 0 there anyway.
    void Int(const char* name, int32_t& value, SetupWhen when) override {
        if (when == SetupWhen::kAlways || (when == SetupWhen::kNonZero && value != 0)) {
            mElement.AddAttribute(name, SetupFormatInt(value).Chars());
        }
    }
    // The text has two decimals, so a value of 0.123 is written as 0.12 and reads back as that.
    void Float(const char* name, float& value, SetupWhen when) override {
        if (when == SetupWhen::kAlways || (when == SetupWhen::kNonZero && SetupIsWritten(value))) {
            mElement.AddAttribute(name, SetupFormatFloat(value).Chars());
        }
    }
    // A clear flag writes no attribute, so a flag field has to default to 0 to survive a round
    // trip.
    void Flag(const char* name, uint8_t& value) override {
        if (value) {
            mElement.AddAttribute(name, "1");
        }
    }
    // Text, file names and points have no condition: they are written even when empty or at the
    // origin.
    void Text(const char* name, KvString& value) override { mElement.AddAttribute(name, value.Chars()); }
    void File(const char* name, KvFileName& value) override { mElement.AddAttribute(name, value.Chars()); }
    void Point(const char* name, KvVector3& value) override {
        mElement.AddAttribute(name, SetupFormatPoint(value).Chars());
    }

private:
    KvXMLTag& mElement;
};

// Gives each kind a plain function with the same signature, which the table can hold as a pointer.
template <typename T> std::unique_ptr<SetupFilePlanAction> SetupMakeAction() {
    return std::make_unique<T>();
}

struct SetupActionKind {
    const char* mElement;
    std::unique_ptr<SetupFilePlanAction> (*mMake)();
};

// Takes the name from the class's own kElement, the same constant GetElementName returns, so the
// name looked up on reading cannot drift from the one written.
template <typename T> constexpr SetupActionKind SetupKind() {
    return {T::kElement, &SetupMakeAction<T>};
}

// By kind number.
const SetupActionKind kSetupActionKinds[SetupFilePlanAction::kKindCount] = {
    SetupKind<SetupFilePlanActionAnimation>(),     SetupKind<SetupFilePlanActionAlertness>(),
    SetupKind<SetupFilePlanActionCombatROE>(),     SetupKind<SetupFilePlanActionCover>(),
    SetupKind<SetupFilePlanActionMoveROE>(),       SetupKind<SetupFilePlanActionPath>(),
    SetupKind<SetupFilePlanActionVoice>(),         SetupKind<SetupFilePlanActionAddZone>(),
    SetupKind<SetupFilePlanActionAmbush>(),        SetupKind<SetupFilePlanActionClearRoom>(),
    SetupKind<SetupFilePlanActionDestroyTarget>(), SetupKind<SetupFilePlanActionDisengage>(),
    SetupKind<SetupFilePlanActionEnterVehicle>(),  SetupKind<SetupFilePlanActionExitVehicle>(),
    SetupKind<SetupFilePlanActionFollow>(),        SetupKind<SetupFilePlanActionFormation>(),
    SetupKind<SetupFilePlanActionGrenades>(),      SetupKind<SetupFilePlanActionPace>(),
    SetupKind<SetupFilePlanActionPatrol>(),        SetupKind<SetupFilePlanActionRestart>(),
    SetupKind<SetupFilePlanActionSpeed>(),         SetupKind<SetupFilePlanActionStance>(),
    SetupKind<SetupFilePlanActionToggleAI>(),      SetupKind<SetupFilePlanActionWait>(),
    SetupKind<SetupFilePlanActionWeaponSelect>(),  SetupKind<SetupFilePlanActionOrientation>(),
    SetupKind<SetupFilePlanActionDefendZone>(),
};

} // namespace

// Compares the name with each table entry in turn. The new action still has its defaults; the
// caller fills it with ReadElement.
std::unique_ptr<SetupFilePlanAction> SetupFilePlanAction::CreateForElement(const KvString& name) {
    for (const SetupActionKind& kind : kSetupActionKinds) {
        if (name.EqualsChars(kind.mElement)) {
            return kind.mMake();
        }
    }
    return nullptr;
}

std::unique_ptr<SetupFilePlanAction> SetupFilePlanAction::CreateKind(int32_t kind) {
    // Valid numbers run from 0 to 26; -1 and 27 both give null instead of indexing outside the
    // table.
    if (kind < 0 || kind >= kKindCount) {
        return nullptr;
    }
    // The number is used directly as the index, so a class's place in the table must equal its
    // Kind argument. A new kind needs a table entry and a higher kKindCount together: with the
    // count raised alone, the last entry would hold null pointers.
    return kSetupActionKinds[kind].mMake();
}

// Offers each attribute to the whole field list, which is why their order in the file does not
// matter. If a name occurs twice, the later value stays. Fields without an attribute keep what
// they held, so the caller should start from a new action.
void SetupFilePlanAction::ReadElement(const KvXMLTag& element) {
    for (const KvXMLAttribute& attribute : element.mAttributes) {
        if (attribute.mName.EqualsChars("VaskId")) {
            mVaskId = SetupAttrInt(attribute.mValue);
            // The id belongs to the base class and is not part of VisitFields, so the kind's
            // fields are not searched for it.
            continue;
        }
        SetupActionReader reader(attribute);
        VisitFields(reader);
    }
    ReadChildren(element);
}

// Builds a new element that is not yet attached to a parent; placing it in the tree is left to the
// caller.
KvXMLTag* SetupFilePlanAction::WriteElement() const {
    KvXMLTag* element = NewXMLTag(GetElementName());
    SetupActionWriter writer(*element);
    // The writer only reads the fields it is shown.
    const_cast<SetupFilePlanAction*>(this)->VisitFields(writer);
    WriteChildren(*element);
    element->AddAttribute("VaskId", SetupFormatInt(mVaskId).Chars());
    return element;
}

// Points are appended, so reading into a path that already has some adds to them. A child without
// "Lvl" gets level 0, and one without either attribute still adds a point.
void SetupFilePlanActionPath::ReadChildren(const KvXMLTag& element) {
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        SetupFilePoint point;
        for (const KvXMLAttribute& attribute : child->mAttributes) {
            if (attribute.mName.EqualsChars("Pos")) {
                point.mPos = SetupAttrPoint(attribute.mValue);
            } else if (attribute.mName.EqualsChars("Lvl")) {
                point.mLevel = SetupAttrInt(attribute.mValue);
            }
        }
        mPoints.push_back(point);
    }
}

void SetupFilePlanActionPath::WriteChildren(KvXMLTag& element) const {
    for (const SetupFilePoint& point : mPoints) {
        KvXMLTag* child = NewXMLTag("Point");
        child->AddAttribute("Pos", SetupFormatPoint(point.mPos).Chars());
        // Level 0 is the default of a new SetupFilePoint, so it can be left out and still read
        // back the same.
        if (point.mLevel != 0) {
            child->AddAttribute("Lvl", SetupFormatInt(point.mLevel).Chars());
        }
        element.AddChild(child);
    }
}

// The actions are held by unique_ptr and known only by their base class, so each is duplicated
// through its virtual Clone. The source must hold no null action, as each pointer is dereferenced.
SetupFilePlanEntry::SetupFilePlanEntry(const SetupFilePlanEntry& other)
    : SetupObjectEntry(other), mAssigned(other.mAssigned) {
    mActions.reserve(other.mActions.size());
    for (const auto& action : other.mActions) {
        mActions.push_back(action->Clone());
    }
}

SetupFilePlanEntry& SetupFilePlanEntry::operator=(const SetupFilePlanEntry& other) {
    if (this != &other) {
        // The full copy is made before this plan is touched. If cloning throws, the plan keeps its
        // old actions; otherwise the move assignment takes over the finished copy.
        SetupFilePlanEntry copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Lets code that holds just a SetupObjectEntry duplicate the plan with its actions, by way of the
// copy constructor.
std::unique_ptr<SetupObjectEntry> SetupFilePlanEntry::Clone() const {
    return std::make_unique<SetupFilePlanEntry>(*this);
}

// Handles the one attribute a plan adds and passes the others to the base entry, whose result
// tells whether the name was known.
bool SetupFilePlanEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    if (attribute.mName.EqualsChars("Assigned")) {
        mAssigned = SetupAttrFlag(attribute.mValue) ? 1 : 0;
        return true;
    }
    return SetupObjectEntry::ReadAttribute(attribute);
}
