// The script's value functions: the dispatch, and the functions of numbers, truth, bindings and
// texts.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/maths/random.h"
#include "foundation/strings/wide_string.h"
#include "foundation/text/str_mgr.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"
#include "script/oru_script_mgr.h"
#include "script/values/script_value_words.h"

namespace {

using ScrWords::Word;

// Selects the method that EvaluateFunction calls. The table below has to give each number the
// family whose switch handles it, because a number sent to another family would end in that
// switch's default case.
enum Family : uint8_t { kArithmetic, kText, kOrganisation, kWorld };

// The family of every function, by number.
constexpr uint8_t kFamilies[OruScriptMgr::kFunctionCount] = {
    kArithmetic,   kArithmetic,   kArithmetic,   kArithmetic,   kArithmetic,   // 0 to 4
    kArithmetic,   kArithmetic,   kArithmetic,   kArithmetic,   kArithmetic,   // 5 to 9
    kArithmetic,   kArithmetic,   kArithmetic,   kArithmetic,   kText,         // 10 to 14
    kArithmetic,   kArithmetic,   kArithmetic,   kOrganisation, kOrganisation, // 15 to 19
    kArithmetic,   kArithmetic,   kOrganisation, kOrganisation, kOrganisation, // 20 to 24
    kOrganisation, kOrganisation, kArithmetic,   kArithmetic,   kWorld,        // 25 to 29
    kOrganisation, kWorld,        kOrganisation, kOrganisation, kOrganisation, // 30 to 34
    kOrganisation, kOrganisation, kWorld,        kWorld,        kWorld,        // 35 to 39
    kWorld,        kArithmetic,   kArithmetic,   kOrganisation, kOrganisation, // 40 to 44
    kWorld,        kWorld,        kText,         kWorld,        kOrganisation, // 45 to 49
    kOrganisation, kArithmetic,   kArithmetic,   kOrganisation, kOrganisation, // 50 to 54
    kWorld,        kWorld,        kWorld,        kWorld,        kWorld,        // 55 to 59
    kWorld,        kOrganisation, kOrganisation, kOrganisation, kOrganisation, // 60 to 64
    kOrganisation, kOrganisation, kOrganisation, kOrganisation, kText,         // 65 to 69
    kText,         kText,         kText,         kText,         kText,         // 70 to 74
    kText,         kText,         kOrganisation, kOrganisation, kOrganisation, // 75 to 79
    kOrganisation, kOrganisation, kOrganisation, kOrganisation, kOrganisation, // 80 to 84
    kOrganisation, kOrganisation, kWorld,        kWorld,        kWorld,        // 85 to 89
    kWorld,        kWorld,        kWorld,        kWorld,        kText,         // 90 to 94
    kOrganisation, kWorld,        kOrganisation, kOrganisation, kOrganisation, // 95 to 99
};

// Toward zero; a word that is no number, or one past an int, gives the nearest an int holds.
int32_t Truncated(float value) {
    // Has to come first: a NaN fails both range comparisons below and would reach the cast, whose
    // result is then undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // 2147483648.0f is 2 to the 31st, the first float above the int range, since INT32_MAX itself
    // has no exact float. 3.0e9 therefore gives 2147483647.
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

} // namespace

uint32_t OruScriptMgr::EvaluateFunction(int32_t function) {
    // The unsigned comparison turns away negative numbers together with those past the table.
    // Nothing is popped, so the operands of an unknown function stay on the stack.
    if (static_cast<uint32_t>(function) >= static_cast<uint32_t>(kFunctionCount)) {
        return 0;
    }
    switch (kFamilies[function]) {
    case kArithmetic:
        return ArithmeticFunction(function);
    case kText:
        return TextFunction(function);
    case kOrganisation:
        return OrganisationFunction(function);
    default:
        return WorldFunction(function);
    }
}

// Pops its own operands, last pushed first, and returns a raw 32-bit word; floats and truth values
// pass through Word.
uint32_t OruScriptMgr::ArithmeticFunction(int32_t function) {
    switch (function) {
    case 0: {
        // Looked up with find, so asking for an unknown variable yields false without creating it.
        const auto it = mBoolVariables.find(PopInt());
        return Word(it != mBoolVariables.end() && it->second);
    }
    case 1: {
        const auto it = mIntVariables.find(PopInt());
        return Word(it != mIntVariables.end() ? it->second : 0);
    }
    case 2:
    case 3:
    case 4:
    case 5: {
        // In 32 bits, wrapping as the script's words do.
        const uint32_t b = PopOperand();
        const uint32_t a = PopOperand();
        switch (function) {
        case 2:
            return a + b;
        case 3:
            return a - b;
        case 4:
            return a * b;
        default:
            // Division by zero yields the dividend: 7 / 0 is 7.
            if (b == 0) {
                return a;
            }
            // The lowest int divided by -1 does not fit a signed int and would be undefined.
            // Negating in unsigned arithmetic wraps, so 0x80000000 stays 0x80000000.
            if (static_cast<int32_t>(b) == -1) {
                return 0u - a;
            }
            // The casts make the division signed and toward zero: -7 / 2 is -3.
            return Word(static_cast<int32_t>(a) / static_cast<int32_t>(b));
        }
    }
    case 6:
    case 7:
    case 8:
    case 9: {
        const float b = PopFloat();
        const float a = PopFloat();
        switch (function) {
        case 6:
            return Word(a + b);
        case 7:
            return Word(a - b);
        case 8:
            return Word(a * b);
        default:
            // A divisor within 0.000001 of zero counts as zero and yields the dividend, so 1.0 /
            // 0.0000005 is 1.0 and not 2000000.
            return Word(std::fabs(b) <= 0.000001f ? a : a / b);
        }
    }
    case 10:
        return Word(static_cast<float>(PopInt()));
    case 11:
        return Word(Truncated(PopFloat()));
    case 12: {
        // The operator was pushed last and comes off first, then the right operand, then the left.
        // An unknown operator still takes all three and yields 0.
        const int32_t op = PopInt();
        const int32_t b = PopInt();
        const int32_t a = PopInt();
        switch (op) {
        case 0:
            return Word(a == b);
        case 1:
            return Word(a < b);
        case 2:
            return Word(a > b);
        case 3:
            return Word(a <= b);
        case 4:
            return Word(a >= b);
        case 5:
            return Word(a != b);
        default:
            return 0;
        }
    }
    case 13: {
        const int32_t op = PopInt();
        const float b = PopFloat();
        const float a = PopFloat();
        // Floats know only less than (0) and greater than (1); any other operator yields false.
        return Word(op == 0 ? a < b : op == 1 && a > b);
    }
    case 15: {
        // Both operands are popped into locals first. Popping inside the && below would leave a
        // word on the stack whenever the first was false.
        const bool b = PopBool();
        const bool a = PopBool();
        return Word(a && b);
    }
    case 16: {
        const bool b = PopBool();
        const bool a = PopBool();
        return Word(a || b);
    }
    case 17:
        return Word(!PopBool());
    case 27: {
        // The upper bound is on top of the stack, so it is popped first and handed over second.
        const int32_t high = PopInt();
        const int32_t low = PopInt();
        return Word(GetGlobalRandom().RangeInt(low, high));
    }
    case 28: {
        const float high = PopFloat();
        const float low = PopFloat();
        return Word(GetGlobalRandom().RangeFloat(low, high));
    }
    case 51:
    case 52:
        // Takes no operand, unlike the default case, which must pop one.
        return Word(-1);
    default:
        // 20, 21, 41 and 42 take their word and yield nothing of it.
        PopOperand();
        return 0;
    }
}

// Equal ids are the same even if unbound. Otherwise the kind of a decides: a bound object or unit
// only equals an id bound to the same object or address, and what is bound to neither is compared
// as a place.
bool OruScriptMgr::AreSame(int32_t a, int32_t b) const {
    if (a == b) {
        return true;
    }
    int32_t objectA = 0;
    if (BoundObject(a, objectA)) {
        int32_t objectB = 0;
        return BoundObject(b, objectB) && objectA == objectB;
    }
    uint32_t unitA = 0;
    if (BoundUnit(a, unitA)) {
        uint32_t unitB = 0;
        return BoundUnit(b, unitB) && unitA == unitB;
    }
    // An id without an alias stands for itself, so alias 30 of zone 40 equals both the plain id 40
    // and another alias of 40.
    const auto alias = [this](int32_t id) {
        const auto it = mLocationAliases.find(id);
        return it != mLocationAliases.end() ? it->second : id;
    };
    return alias(a) == alias(b);
}

KvString OruScriptMgr::JoinedText(int32_t stringId) const {
    int32_t resource = -1;
    const KvStrMgr* strings = GetStrMgr();
    // The string resource is preferred and converted from wide text; the script's own string is
    // read when there is no string manager or no resource for the id.
    if (strings && GetStringResourceId(stringId, resource)) {
        KvWString text;
        strings->GetString(text, static_cast<uint32_t>(resource));
        return text.ToKvString();
    }
    KvString text("");
    GetScriptString(stringId, text);
    return text;
}

uint32_t OruScriptMgr::TextFunction(int32_t function) {
    switch (function) {
    case 14: {
        const int32_t op = PopInt();
        const int32_t b = PopInt();
        const int32_t a = PopInt();
        if (op != 0 && op != 1) {
            return 0;
        }
        // Operator 0 asks for the same and 1 for not the same, so the answer is true when AreSame
        // agrees with the operator being 0.
        return Word(AreSame(a, b) == (op == 0));
    }
    case 47:
        return Word(mObjectIds.count(PopInt()) != 0);
    case 69:
    case 70:
    case 71:
    case 72:
        return Word(mUnitAddresses.count(PopInt()) != 0);
    case 73: {
        // The longest int, -2147483648, takes 11 characters and the terminator, which fits.
        char text[16];
        std::snprintf(text, sizeof text, "%d", PopInt());
        return Word(MakeTempString(KvString(text)));
    }
    case 74: {
        // The widest float written with two decimals takes 42 characters.
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(PopFloat()));
        return Word(MakeTempString(KvString(text)));
    }
    case 75: {
        const int32_t actor = PopInt();
        int32_t objectId = 0;
        // An unbound actor, an absent object manager and an object it cannot find all lead to the
        // name "Unknown".
        const KvGameObject* object = BoundObject(actor, objectId) && gKvGameObjectMgr
                                         ? gKvGameObjectMgr->GetObject(objectId)
                                         : nullptr;
        return Word(MakeTempString(object ? object->GetName() : KvString("Unknown")));
    }
    case 76: {
        const int32_t b = PopInt();
        const int32_t a = PopInt();
        // The second operand was on top, so a is the text pushed first and has to come first in
        // the result.
        KvString text = JoinedText(a);
        text += JoinedText(b);
        return Word(MakeTempString(text));
    }
    default: // 94
        return Word(mLocationAliases.count(PopInt()) != 0);
    }
}
