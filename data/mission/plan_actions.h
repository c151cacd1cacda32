/*
 * Defines the orders a plan can hold and the visitor through which their fields are read and
 * written. Each kind is a small class that names its element and lists its fields in VisitFields;
 * reading, writing and cloning are built on that in shared code. SetupFilePlanActionOf supplies
 * what depends on the concrete type, so a kind adds little beyond data. SetupFilePlanEntry owns a
 * sequence of such actions and clones them when it is copied.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/mission/setup_entries.h"

// When an action's attribute is written; the reader takes every attribute whatever it says.
enum class SetupWhen { kAlways, kNonZero, kSet, kNever };

// Visits the fields of an action kind in the order its element writes them.
class SetupActionFields {
public:
    virtual ~SetupActionFields() = default;
    // Fields are passed by non-const reference because one interface serves both directions: a
    // reading visitor assigns to them, a writing one just looks.
    virtual void Int(const char* name, int32_t& value, SetupWhen when) = 0;
    // Two decimals; kNonZero means farther than 0.000001 from zero.
    virtual void Float(const char* name, float& value, SetupWhen when) = 0;
    // Written as "1" when set.
    virtual void Flag(const char* name, uint8_t& value) = 0;
    // Text, File and Point take no condition, so a kind has no means of asking for an empty one to
    // be left out.
    virtual void Text(const char* name, KvString& value) = 0;
    virtual void File(const char* name, KvFileName& value) = 0;
    virtual void Point(const char* name, KvVector3& value) = 0;
};

// A position with its level.
struct SetupFilePoint {
    KvVector3 mPos;
    // Written only when not 0, so this default is what a missing "Lvl" stands for.
    int32_t mLevel = 0;
};

// One order of a plan. The kinds differ only in their fields; the element name tells them apart
// in the file.
class SetupFilePlanAction {
public:
    // Sizes the creation table and bounds CreateKind. It must stay one above the highest Kind
    // argument used below, which is 26.
    static constexpr int32_t kKindCount = 27;

    // Virtual because plans delete their actions through a pointer to this class.
    virtual ~SetupFilePlanAction() = default;
    virtual int32_t GetKind() const = 0;
    virtual std::unique_ptr<SetupFilePlanAction> Clone() const = 0;
    virtual const char* GetElementName() const = 0;
    // Runs once for each attribute when reading and once per element when writing, so it must have
    // no side effects. Names must differ within a kind, and "VaskId" is already taken: the reader
    // handles it before the fields are visited.
    virtual void VisitFields(SetupActionFields& fields) = 0;
    // Children of the element; only a path has any.
    virtual void ReadChildren(const KvXMLTag& element) { (void)element; }
    virtual void WriteChildren(KvXMLTag& element) const { (void)element; }

    // The attributes of the element's kind and "VaskId", in any order.
    void ReadElement(const KvXMLTag& element);
    // The element with the kind's attributes under their conditions, "VaskId" last.
    KvXMLTag* WriteElement() const;

    // An action of the kind the element names, at its defaults; null for any other name.
    static std::unique_ptr<SetupFilePlanAction> CreateForElement(const KvString& name);
    // Null for a number outside 0 to 26; otherwise a new action at its defaults.
    static std::unique_ptr<SetupFilePlanAction> CreateKind(int32_t kind);

    // Common to all kinds. It is copied by Clone along with the other fields, so a cloned action
    // has the same id as its source.
    int32_t mVaskId = 0;
};

// Self is the concrete class itself, handed to its own base so that the shared methods can name
// it. Kind must be unique and match the class's place in the creation table.
template <typename Self, int32_t Kind> class SetupFilePlanActionOf : public SetupFilePlanAction {
public:
    static constexpr int32_t kKind = Kind;
    int32_t GetKind() const override { return Kind; }
    std::unique_ptr<SetupFilePlanAction> Clone() const override {
        // The cast holds only while Self really is the object's class. A class derived further
        // from a concrete kind would be cloned as that kind and lose its additions.
        return std::make_unique<Self>(static_cast<const Self&>(*this));
    }
    // Self is still incomplete when this base is instantiated. Using kElement inside a method body
    // is fine, since the body is compiled later; using it in a member declaration would not be.
    const char* GetElementName() const override { return Self::kElement; }
};

class SetupFilePlanActionAnimation : public SetupFilePlanActionOf<SetupFilePlanActionAnimation, 0> {
public:
    static constexpr const char* kElement = "Animation";
    // An empty file name still writes File="".
    void VisitFields(SetupActionFields& f) override { f.File("File", mFile); }
    KvFileName mFile;
};

class SetupFilePlanActionAlertness : public SetupFilePlanActionOf<SetupFilePlanActionAlertness, 1> {
public:
    static constexpr const char* kElement = "Alertness";
    // Each zero is dropped separately: Change 2 with State 0 writes Change="2" alone, and State
    // reads back as its default.
    void VisitFields(SetupActionFields& f) override {
        f.Int("Change", mChange, SetupWhen::kNonZero);
        f.Int("State", mState, SetupWhen::kNonZero);
    }
    int32_t mChange = 0;
    int32_t mState = 0;
};

// Has the same single field as the MoveROE kind; the element name is what keeps the two apart in
// the file.
class SetupFilePlanActionCombatROE : public SetupFilePlanActionOf<SetupFilePlanActionCombatROE, 2> {
public:
    static constexpr const char* kElement = "CombatROE";
    void VisitFields(SetupActionFields& f) override { f.Int("State", mState, SetupWhen::kNonZero); }
    int32_t mState = 0;
};

class SetupFilePlanActionCover : public SetupFilePlanActionOf<SetupFilePlanActionCover, 3> {
public:
    static constexpr const char* kElement = "Cover";
    // Both corners are always written, while level and time appear only when not zero. A time of
    // 1.5 is written as "1.50".
    void VisitFields(SetupActionFields& f) override {
        f.Point("Pos0", mPos0);
        f.Point("Pos1", mPos1);
        f.Int("Lvl", mLvl, SetupWhen::kNonZero);
        f.Float("Time", mTime, SetupWhen::kNonZero);
    }
    KvVector3 mPos0;
    KvVector3 mPos1;
    int32_t mLvl = 0;
    float mTime = 0.0f;
};

class SetupFilePlanActionMoveROE : public SetupFilePlanActionOf<SetupFilePlanActionMoveROE, 4> {
public:
    static constexpr const char* kElement = "MoveROE";
    void VisitFields(SetupActionFields& f) override { f.Int("State", mState, SetupWhen::kNonZero); }
    int32_t mState = 0;
};

class SetupFilePlanActionPath : public SetupFilePlanActionOf<SetupFilePlanActionPath, 5> {
public:
    static constexpr const char* kElement = "Path";
    // Covers just the attribute. The points are child elements and go through ReadChildren and
    // WriteChildren.
    void VisitFields(SetupActionFields& f) override { f.Int("Action", mAction, SetupWhen::kNonZero); }
    // Every child is a point, whatever its name.
    void ReadChildren(const KvXMLTag& element) override;
    void WriteChildren(KvXMLTag& element) const override;
    int32_t mAction = 0;
    // In travel order: written first to last and appended in the order of the children when read.
    std::vector<SetupFilePoint> mPoints;
};

class SetupFilePlanActionVoice : public SetupFilePlanActionOf<SetupFilePlanActionVoice, 6> {
public:
    static constexpr const char* kElement = "Voice";
    void VisitFields(SetupActionFields& f) override { f.File("File", mFile); }
    KvFileName mFile;
};

class SetupFilePlanActionAddZone : public SetupFilePlanActionOf<SetupFilePlanActionAddZone, 7> {
public:
    static constexpr const char* kElement = "AddZone";
    // The order of these calls is the order of the attributes in the file: type, the two points,
    // then level. Type 0 is not written.
    void VisitFields(SetupActionFields& f) override {
        f.Int("Type", mType, SetupWhen::kNonZero);
        f.Point("Pos0", mPos0);
        f.Point("Pos1", mPos1);
        f.Int("Lvl", mLvl, SetupWhen::kNonZero);
    }
    int32_t mType = 0;
    KvVector3 mPos0;
    KvVector3 mPos1;
    int32_t mLvl = 0;
};

class SetupFilePlanActionAmbush : public SetupFilePlanActionOf<SetupFilePlanActionAmbush, 8> {
public:
    static constexpr const char* kElement = "Ambush";
    // Like the fields of AddZone but without a type.
    void VisitFields(SetupActionFields& f) override {
        f.Point("Pos0", mPos0);
        f.Point("Pos1", mPos1);
        f.Int("Lvl", mLvl, SetupWhen::kNonZero);
    }
    KvVector3 mPos0;
    KvVector3 mPos1;
    int32_t mLvl = 0;
};

class SetupFilePlanActionClearRoom : public SetupFilePlanActionOf<SetupFilePlanActionClearRoom, 9> {
public:
    static constexpr const char* kElement = "ClearRoom";
    // Unlike the other numbers here, the room is written even when 0, so room 0 is stated in the
    // file and not implied by a missing attribute.
    void VisitFields(SetupActionFields& f) override { f.Int("Room", mRoom, SetupWhen::kAlways); }
    int32_t mRoom = 0;
};

class SetupFilePlanActionDestroyTarget : public SetupFilePlanActionOf<SetupFilePlanActionDestroyTarget, 10> {
public:
    static constexpr const char* kElement = "DestroyTarget";
    void VisitFields(SetupActionFields& f) override {
        // The target is written even when empty; "Vehicle" appears only when set.
        f.Text("Target", mTarget);
        f.Flag("Vehicle", mVehicle);
    }
    KvString mTarget;
    uint8_t mVehicle = 0;
};

class SetupFilePlanActionDisengage : public SetupFilePlanActionOf<SetupFilePlanActionDisengage, 11> {
public:
    static constexpr const char* kElement = "Disengage";
    // Fleeing makes the change moot.
    void VisitFields(SetupActionFields& f) override {
        // With Change 2 and Flee 1 the file gets Flee="1" alone, so Change comes back as 0 after a
        // save and load. The condition is worked out from mFlee at the moment of the visit.
        // Reading ignores it, so a file that carries both attributes fills both fields in either
        // order.
        f.Int("Change", mChange, mFlee ? SetupWhen::kNever : SetupWhen::kNonZero);
        f.Flag("Flee", mFlee);
    }
    int32_t mChange = 0;
    uint8_t mFlee = 0;
};

class SetupFilePlanActionEnterVehicle : public SetupFilePlanActionOf<SetupFilePlanActionEnterVehicle, 12> {
public:
    static constexpr const char* kElement = "EnterVehicle";
    void VisitFields(SetupActionFields& f) override {
        f.Text("Target", mTarget);
        // No "Driver" attribute means 0.
        f.Flag("Driver", mDriver);
    }
    KvString mTarget;
    uint8_t mDriver = 0;
};

class SetupFilePlanActionExitVehicle : public SetupFilePlanActionOf<SetupFilePlanActionExitVehicle, 13> {
public:
    static constexpr const char* kElement = "ExitVehicle";
    // The element's name is the whole order; it carries no attribute except "VaskId".
    void VisitFields(SetupActionFields&) override {}
};

class SetupFilePlanActionFollow : public SetupFilePlanActionOf<SetupFilePlanActionFollow, 14> {
public:
    static constexpr const char* kElement = "Follow";
    void VisitFields(SetupActionFields& f) override {
        f.Text("Target", mTarget);
        // A range of exactly 0 is left out; others are rounded to two decimals in the file.
        f.Float("Range", mRange, SetupWhen::kNonZero);
    }
    KvString mTarget;
    float mRange = 0.0f;
};

// The kinds that carry a change code and a type.
template <typename Self, int32_t Kind>
class SetupFilePlanActionChangeType : public SetupFilePlanActionOf<Self, Kind> {
public:
    // Shared by the kinds derived from this class, so a change to a name or condition here alters
    // the file form of Formation, Pace, Stance and WeaponSelect together. Each of them still
    // supplies its own kElement.
    void VisitFields(SetupActionFields& f) override {
        f.Int("Change", mChange, SetupWhen::kNonZero);
        f.Int("Type", mType, SetupWhen::kNonZero);
    }
    int32_t mChange = 0;
    int32_t mType = 0;
};

// Passes itself through as Self, so Clone makes a Formation and not the shared base.
class SetupFilePlanActionFormation : public SetupFilePlanActionChangeType<SetupFilePlanActionFormation, 15> {
public:
    static constexpr const char* kElement = "Formation";
};

class SetupFilePlanActionGrenades : public SetupFilePlanActionOf<SetupFilePlanActionGrenades, 16> {
public:
    static constexpr const char* kElement = "Grenades";
    // Since a clear flag is not written, an element without "Available" means 0, the same as the
    // default.
    void VisitFields(SetupActionFields& f) override { f.Flag("Available", mAvailable); }
    uint8_t mAvailable = 0;
};

class SetupFilePlanActionPace : public SetupFilePlanActionChangeType<SetupFilePlanActionPace, 17> {
public:
    static constexpr const char* kElement = "Pace";
};

class SetupFilePlanActionPatrol : public SetupFilePlanActionOf<SetupFilePlanActionPatrol, 18> {
public:
    static constexpr const char* kElement = "Patrol";
    void VisitFields(SetupActionFields&) override {}
};

class SetupFilePlanActionRestart : public SetupFilePlanActionOf<SetupFilePlanActionRestart, 19> {
public:
    static constexpr const char* kElement = "Restart";
    void VisitFields(SetupActionFields&) override {}
};

class SetupFilePlanActionSpeed : public SetupFilePlanActionOf<SetupFilePlanActionSpeed, 20> {
public:
    static constexpr const char* kElement = "Speed";
    // Omitted at 0, so a missing "Rate" and a rate of 0 are the same thing to the reader.
    void VisitFields(SetupActionFields& f) override { f.Float("Rate", mRate, SetupWhen::kNonZero); }
    float mRate = 0.0f;
};

class SetupFilePlanActionStance : public SetupFilePlanActionChangeType<SetupFilePlanActionStance, 21> {
public:
    static constexpr const char* kElement = "Stance";
};

class SetupFilePlanActionToggleAI : public SetupFilePlanActionOf<SetupFilePlanActionToggleAI, 22> {
public:
    static constexpr const char* kElement = "ToggleAI";
    // Switching off is expressed by absence: an element with no "Enabled" reads as 0, and there is
    // no Enabled="0" on writing.
    void VisitFields(SetupActionFields& f) override { f.Flag("Enabled", mEnabled); }
    uint8_t mEnabled = 0;
};

class SetupFilePlanActionWait : public SetupFilePlanActionOf<SetupFilePlanActionWait, 23> {
public:
    static constexpr const char* kElement = "Wait";
    // Kept to hundredths in the file: 2.375 cannot survive a save exactly.
    void VisitFields(SetupActionFields& f) override { f.Float("Time", mTime, SetupWhen::kNonZero); }
    float mTime = 0.0f;
};

// The last of the four kinds that take their fields from the shared change-and-type base.
class SetupFilePlanActionWeaponSelect
    : public SetupFilePlanActionChangeType<SetupFilePlanActionWeaponSelect, 24> {
public:
    static constexpr const char* kElement = "WeaponSelect";
};

class SetupFilePlanActionOrientation : public SetupFilePlanActionOf<SetupFilePlanActionOrientation, 25> {
public:
    static constexpr const char* kElement = "Orientation";
    void VisitFields(SetupActionFields& f) override {
        f.Point("Pos", mPos);
        f.Int("Lvl", mLvl, SetupWhen::kNonZero);
        // The zero test measures distance from zero, so negative angles are kept: -90 is written
        // as "-90.00".
        f.Float("Facing", mFacing, SetupWhen::kNonZero);
    }
    KvVector3 mPos;
    int32_t mLvl = 0;
    float mFacing = 0.0f;
};

// Holds the highest kind number, 26. A kind added after it takes 27 and needs kKindCount raised to
// 28.
class SetupFilePlanActionDefendZone : public SetupFilePlanActionOf<SetupFilePlanActionDefendZone, 26> {
public:
    static constexpr const char* kElement = "DefendZone";
    void VisitFields(SetupActionFields&) override {}
};

// A plan: the ordered actions a unit carries out. Copies are deep.
class SetupFilePlanEntry : public SetupObjectEntry {
public:
    SetupFilePlanEntry() = default;
    // Written out because the vector of unique_ptr cannot be copied by a defaulted constructor.
    SetupFilePlanEntry(const SetupFilePlanEntry& other);
    SetupFilePlanEntry& operator=(const SetupFilePlanEntry& other);
    // Declaring the copy operations suppresses the implicit moves, so they are asked for here.
    // Copy assignment relies on the move, and noexcept lets a std::vector of plans move them when
    // it grows instead of cloning each action.
    SetupFilePlanEntry(SetupFilePlanEntry&&) noexcept = default;
    SetupFilePlanEntry& operator=(SetupFilePlanEntry&&) noexcept = default;
    ~SetupFilePlanEntry() override = default;

    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;

    // Owned by the plan and kept in the order they are carried out. Entries must not be null,
    // because copying calls Clone on each one.
    std::vector<std::unique_ptr<SetupFilePlanAction>> mActions;
    // 0 or 1, read from the "Assigned" attribute and carried along by copies.
    uint8_t mAssigned = 0;
};
