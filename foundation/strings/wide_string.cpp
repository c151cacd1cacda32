/*
 * Holds 16-bit text in reference-counted bodies that strings share until one of them is written. A
 * string has a body from construction on, even when that body has no units, so methods use mBody
 * without testing it. Assignments and appends build a complete new body and hand it to TakeBody,
 * while in-place writers call MakeOwnBody first. The text ends at its first zero unit and its
 * length is found by scanning, so mUnitCount tells only the room. 8-bit input is packed into units
 * on the way in and split into bytes for KvString and the binary form.
 */
#include "foundation/strings/wide_string.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

// Largest value the one-byte mRefCount can hold; one more increment would wrap it to 0 and lose
// the holders.
constexpr uint8_t kWStringMaxShares = 255;

// Scans for the terminator, so the cost grows with the text. The pointer must not be null; callers
// test it first.
uint32_t WStringUnitLength(const char16_t* units) {
    uint32_t n = 0;
    while (units[n] != 0) {
        ++n;
    }
    return n;
}

// Orders by the numeric value of the units. Testing only a for zero is enough, since equal units
// mean b has not ended either. A prefix comes first: "ab" against "abc" ends on 0 against 'c' and
// gives -1.
int WStringCompareUnits(const char16_t* a, const char16_t* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return (*a < *b) ? -1 : (*a > *b ? 1 : 0);
}

// Lead-byte packing: a byte above 128 forms one unit with the byte after it (a last lead byte
// takes the terminator). Writes at most `length` units plus the terminator; returns the units.
uint32_t WStringPackBytes(const uint8_t* bytes, uint32_t length, char16_t* out) {
    uint32_t written = 0;
    uint32_t i = 0;
    while (i < length) {
        uint8_t b = bytes[i];
        // 128 itself stands alone, so 0x80 becomes 0x0080, while 0x81 0x40 becomes 0x8140.
        // WStringSplitUnits uses the same limit, and the two must change together.
        if (b > 128) {
            uint8_t trail = (i + 1 < length) ? bytes[i + 1] : 0;
            out[written++] = static_cast<char16_t>((b << 8) | trail);
            i += 2;
        } else {
            out[written++] = b;
            i += 1;
        }
    }
    out[written] = 0;
    return written;
}

// The 8-bit form: a unit above 128 as two bytes, high first; any other unit as its low byte.
std::string WStringSplitUnits(const char16_t* units, uint32_t length) {
    std::string bytes;
    // Two bytes for each unit is the upper bound. With length 0 the loop does not run, so units
    // may then be null.
    bytes.reserve(length * 2);
    for (uint32_t i = 0; i < length; ++i) {
        char16_t u = units[i];
        if (u > 128) {
            bytes.push_back(static_cast<char>(u >> 8));
        }
        bytes.push_back(static_cast<char>(u & 0xFF));
    }
    return bytes;
}

// Copies both texts into a new body and leaves the sources alone, so they may lie in the body the
// caller is about to replace. A source of length 0 may be null.
KvWStringBody* WStringBodyJoin(const char16_t* a, uint32_t aLength, const char16_t* b, uint32_t bLength) {
    KvWStringBody* body = KvWStringBody::KvWStringBodySized(aLength + bLength);
    if (aLength > 0) {
        std::copy(a, a + aLength, body->mUnits.get());
    }
    if (bLength > 0) {
        std::copy(b, b + bLength, body->mUnits.get() + aLength);
    }
    // Two empty texts make a body without units, as the empty text has.
    if (body->mUnits) {
        body->mUnits[aLength + bLength] = 0;
    }
    return body;
}

// Keeps the allocated size, not just the text, so spare room and the units written past a
// terminator survive the copy. The new body starts with one holder.
KvWStringBody* WStringBodyCopy(const KvWStringBody& from) {
    auto* body = new KvWStringBody;
    body->mUnitCount = from.mUnitCount;
    if (from.mUnits) {
        body->mUnits = std::make_unique<char16_t[]>(from.mUnitCount);
        std::copy(from.mUnits.get(), from.mUnits.get() + from.mUnitCount, body->mUnits.get());
    }
    return body;
}

// One more holder for the body; a body already at the one-byte limit is copied instead.
KvWStringBody* WStringShareBody(KvWStringBody* body) {
    if (body->mRefCount >= kWStringMaxShares) {
        return WStringBodyCopy(*body);
    }
    ++body->mRefCount;
    return body;
}

// Gives up one holder's claim. The last one deletes the body, so the caller must not use the
// pointer afterwards.
void WStringReleaseBody(KvWStringBody* body) {
    if (--body->mRefCount == 0) {
        body->Free();
        delete body;
    }
}

int32_t WStringClampIndex(int64_t i, int32_t length) {
    return static_cast<int32_t>(std::clamp<int64_t>(i, 0, length));
}

} // namespace

KvWStringBody* KvWStringBody::KvWStringBodyChars(const char* bytes) {
    auto* body = new KvWStringBody;
    if (bytes) {
        uint32_t length = static_cast<uint32_t>(std::strlen(bytes));
        // The byte count is an upper bound for the units, as a pair packs into one. The two bytes
        // 0x81 0x40 get three units of room for a text of one unit.
        body->mUnitCount = length + 1;
        body->mUnits = std::make_unique<char16_t[]>(body->mUnitCount);
        WStringPackBytes(reinterpret_cast<const uint8_t*>(bytes), length, body->mUnits.get());
    }
    return body;
}

// An empty text still gets one unit for its terminator, unlike null, which gives a body without
// units. Comparisons tell the two apart.
KvWStringBody* KvWStringBody::KvWStringBodyUnits(const char16_t* units) {
    auto* body = new KvWStringBody;
    if (units) {
        uint32_t length = WStringUnitLength(units);
        body->mUnitCount = length + 1;
        body->mUnits = std::make_unique<char16_t[]>(body->mUnitCount);
        std::copy(units, units + length + 1, body->mUnits.get());
    }
    return body;
}

KvWStringBody* KvWStringBody::KvWStringBodySized(uint32_t n) {
    auto* body = new KvWStringBody;
    if (n > 0) {
        body->mUnitCount = n + 1;
        body->mUnits = std::make_unique<char16_t[]>(body->mUnitCount);
        body->mUnits[0] = 0;
    }
    return body;
}

// Drops the units but not the body object, which WStringReleaseBody deletes right after.
void KvWStringBody::Free() {
    mUnits.reset();
    mUnitCount = 0;
}

KvWString::KvWString() : mBody(KvWStringBody::KvWStringBodyChars(nullptr)) {}

KvWString::KvWString(const char* bytes) : mBody(KvWStringBody::KvWStringBodyChars(bytes)) {}

KvWString::KvWString(const KvString& text) : mBody(KvWStringBody::KvWStringBodyChars(text.Chars())) {}

KvWString::KvWString(const KvWString& other) : mBody(WStringShareBody(other.mBody)) {}

KvWString::~KvWString() {
    WStringReleaseBody(mBody);
}

KvWString KvWString::KvWStringUnits(const char16_t* units) {
    return KvWString(KvWStringBody::KvWStringBodyUnits(units));
}

KvWString KvWString::KvWStringSized(int32_t n) {
    return KvWString(KvWStringBody::KvWStringBodySized(n > 0 ? static_cast<uint32_t>(n) : 0));
}

// Takes over the claim that the new body already counts for this string. The old body may be freed
// here, so anything needed from it must have been copied before the call.
void KvWString::TakeBody(KvWStringBody* body) {
    WStringReleaseBody(mBody);
    mBody = body;
}

void KvWString::MakeOwnBody() {
    if (mBody->mRefCount > 1) {
        // Other holders remain after this decrement, so the old body stays alive while it is
        // copied.
        --mBody->mRefCount;
        mBody = WStringBodyCopy(*mBody);
    }
}

void KvWString::Clear() {
    TakeBody(KvWStringBody::KvWStringBodySized(0));
}

KvWString& KvWString::AssignChars(const char* bytes) {
    TakeBody(KvWStringBody::KvWStringBodyChars(bytes));
    return *this;
}

KvWString& KvWString::AssignUnits(const char16_t* units) {
    // Equal text keeps the present body and its spare room. This also covers being given the
    // string's own units, which compare equal by pointer.
    if (!EqualsUnits(units)) {
        TakeBody(KvWStringBody::KvWStringBodyUnits(units));
    }
    return *this;
}

KvWString& KvWString::AssignString(const KvWString& other) {
    // Self-assignment ends here, as do two strings without units. Otherwise the body is shared and
    // its count raised before the old one is released.
    if (!EqualsString(other)) {
        TakeBody(WStringShareBody(other.mBody));
    }
    return *this;
}

int32_t KvWString::Length() const {
    return Units() ? static_cast<int32_t>(WStringUnitLength(Units())) : 0;
}

// Detaches from a shared body even when i turns out to be too large. The pointer holds until the
// string takes another body, and a write through it after the string has been copied shows in the
// copies too.
char16_t* KvWString::UnitAt(uint32_t i) {
    MakeOwnBody();
    if (i >= mBody->mUnitCount) {
        return nullptr;
    }
    return mBody->mUnits.get() + i;
}

char16_t* KvWString::MakeUpper() {
    MakeOwnBody();
    char16_t* units = mBody->mUnits.get();
    for (char16_t* p = units; p && *p; ++p) {
        // Whole units are compared, so 0x8161 is left alone although its low byte is 'a'.
        if (*p >= u'a' && *p <= u'z') {
            *p = static_cast<char16_t>(*p - u'a' + u'A');
        }
    }
    return units;
}

KvWString& KvWString::AppendUnit(char16_t c) {
    const char16_t one[2] = {c, 0};
    return AppendUnits(one);
}

KvWString& KvWString::AppendChars(const char* bytes) {
    if (!bytes) {
        return *this;
    }
    // Packing straight into this string matters for "": a string without units gets an empty text
    // here, whereas AppendUnits would leave it without units.
    if (Length() == 0) {
        return AssignChars(bytes);
    }
    // The new bytes are packed on their own, so a lead byte that ended the old text does not pair
    // with them: "\x81" then "\x40" gives 0x8100 and 0x0040.
    KvWString packed(bytes);
    return AppendUnits(packed.Units());
}

KvWString& KvWString::AppendUnits(const char16_t* units) {
    if (!units) {
        return *this;
    }
    uint32_t length = static_cast<uint32_t>(Length());
    // The join is complete before the old body is released, so units may point into this string.
    // The new body fits exactly, without spare units.
    TakeBody(WStringBodyJoin(Units(), length, units, WStringUnitLength(units)));
    return *this;
}

void KvWString::Reserve(int32_t extra, bool onlyIfNeeded) {
    int32_t length = Length();
    // One free unit beyond text and terminator counts as enough, whatever extra asks for. A text
    // of 5 units passes with 7 allocated, but not with 6.
    if (onlyIfNeeded && static_cast<uint32_t>(length) + 1 < mBody->mUnitCount) {
        return;
    }
    // Never less room than the text already takes.
    uint32_t room = static_cast<uint32_t>(length) + static_cast<uint32_t>(std::max(extra, 0));
    KvWStringBody* body = KvWStringBody::KvWStringBodySized(room);
    if (body->mUnits && length > 0) {
        // Takes the terminator along. With length 0 nothing is copied, because the sized body
        // already holds an empty text.
        std::copy(Units(), Units() + length + 1, body->mUnits.get());
    }
    TakeBody(body);
}

int32_t KvWString::AppendUnitsInPlace(const char16_t* units) {
    if (!units) {
        return Length();
    }
    // Appending a part of our own text: keep a copy, Reserve may free it.
    std::u16string own;
    const char16_t* begin = Units();
    if (begin && units >= begin && units < begin + mBody->mUnitCount) {
        own = units;
        units = own.c_str();
    }
    // Writing into a shared body would change the other holders' text too.
    MakeOwnBody();
    uint32_t length = static_cast<uint32_t>(Length());
    uint32_t added = WStringUnitLength(units);
    // The terminator needs a place too, hence >=. Appending "hello" to a string without units
    // gives 5 >= 0, so Reserve(6) allocates 7 units and one stays spare.
    if (length + added >= mBody->mUnitCount) {
        Reserve(static_cast<int32_t>(added + 1), false);
    }
    std::copy(units, units + added + 1, mBody->mUnits.get() + length);
    // Acts only when the text now fills the body exactly; the next short append then finds room
    // without a new allocation.
    Reserve(32, true);
    return static_cast<int32_t>(length + added);
}

int32_t KvWString::AppendUnitInPlace(char16_t c) {
    MakeOwnBody();
    uint32_t length = static_cast<uint32_t>(Length());
    // Needs room for c and a terminator. In a body of 3 units the second append still fits (2 <
    // 3), and the Reserve below then grows it to 2 + 32 + 1 = 35.
    if (length + 1 >= mBody->mUnitCount) {
        Reserve(2, false);
    }
    mBody->mUnits[length] = c;
    mBody->mUnits[length + 1] = 0;
    Reserve(32, true);
    // Scans again instead of returning length + 1, so appending a zero unit reports the unchanged
    // length.
    return Length();
}

bool KvWString::EqualsUnits(const char16_t* units) const {
    const char16_t* mine = Units();
    // Settles shared bodies without a scan and makes two strings without units equal. A string
    // without units and an empty text are different.
    if (mine == units) {
        return true;
    }
    if (!mine || !units) {
        return false;
    }
    return WStringCompareUnits(mine, units) == 0;
}

bool KvWString::LessThan(const KvWString& other) const {
    if (!other.Units()) {
        return false;
    }
    if (!Units()) {
        return true;
    }
    return WStringCompareUnits(Units(), other.Units()) < 0;
}

bool KvWString::GreaterThan(const KvWString& other) const {
    if (!Units()) {
        return false;
    }
    if (!other.Units()) {
        return true;
    }
    return WStringCompareUnits(Units(), other.Units()) > 0;
}

KvWString& KvWString::Substring(int32_t start, int32_t end, KvWString& out) const {
    int32_t length = Length();
    int32_t from = WStringClampIndex(start, length);
    int32_t to = WStringClampIndex(end, length);
    // Covers reversed and empty ranges, and a source without units, whose length is 0. The result
    // is an empty text with units, not a string without them.
    if (from >= to) {
        out.TakeBody(KvWStringBody::KvWStringBodyUnits(u""));
        return out;
    }
    // Built before out lets go of its body: out may be this string.
    KvWStringBody* body = WStringBodyJoin(Units() + from, static_cast<uint32_t>(to - from), nullptr, 0);
    out.TakeBody(body);
    return out;
}

KvWString& KvWString::Mid(int32_t start, int32_t count, KvWString& out) const {
    // Added in 64 bits, since 2 + INT32_MAX would overflow. The clamped end is then cut to the
    // text by Substring.
    int64_t end = static_cast<int64_t>(start) + count;
    return Substring(start, static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX)), out);
}

KvWString& KvWString::Right(int32_t n, KvWString& out) const {
    int32_t length = Length();
    // Asking for more than the text gives a negative start, which Substring raises to 0: 10 of 6
    // units starts at -4 and yields the whole text. A negative n yields an empty one.
    int64_t start = static_cast<int64_t>(length) - n;
    return Substring(static_cast<int32_t>(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX)), length, out);
}

int32_t KvWString::FindUnitFrom(char16_t c, int32_t start) const {
    int32_t length = Length();
    if (start >= length) {
        return -1;
    }
    const char16_t* units = Units();
    for (int32_t i = std::max(start, 0); i < length; ++i) {
        if (units[i] == c) {
            return i;
        }
    }
    return -1;
}

bool KvWString::FindUnit(int32_t start, char16_t c, int32_t* index) const {
    int32_t found = FindUnitFrom(c, start);
    if (index) {
        *index = found;
    }
    return found != -1;
}

bool KvWString::StartsWith(const KvWString& other) const {
    int32_t otherLength = other.Length();
    if (otherLength > Length()) {
        return false;
    }
    // Returns before the comparison because the other string may have no units to point at.
    if (otherLength == 0) {
        return true;
    }
    return std::equal(other.Units(), other.Units() + otherLength, Units());
}

KvWString KvWString::FromInt(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return KvWString(text);
}

KvWString KvWString::FromFloat(float value, int32_t width, int32_t precision) {
    // A float needs at most 39 integer digits; the clamps keep any request inside the buffer.
    int w = std::clamp(width, -256, 256);
    int p = std::clamp(precision, -1, 64);
    char text[512];
    std::snprintf(text, sizeof text, "%*.*f", w, p, static_cast<double>(value));
    return KvWString(text);
}

int32_t KvWString::UnitsToInt(const char16_t* units) {
    if (!units) {
        return 0;
    }
    const char16_t* p = units;
    while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        ++p;
    }
    int64_t value = 0;
    // The negative limit is 2147483648, one more than int32_t can hold, which is why value has 64
    // bits.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        // Capping at each digit keeps value * 10 small however long the number is: "99999999999"
        // is held at 2147483647 from the tenth digit on.
        value = std::min<int64_t>(value * 10 + (*p - u'0'), limit);
    }
    return static_cast<int32_t>(negative ? -value : value);
}

KvString KvWString::ToKvString() const {
    std::string bytes = WStringSplitUnits(Units(), static_cast<uint32_t>(Length()));
    // The conversion stops at a zero byte. A closing lead byte packed as 0xFE00 splits into 0xFE
    // 0x00 and so comes back as the single byte it was.
    return KvString(bytes.c_str());
}

KvWString ConcatWStringChars(const KvWString& left, const char* right) {
    // Shares left's body at first; the append then gives temp a new one, so left keeps its text.
    KvWString temp(left);
    temp.AppendChars(right);
    return temp;
}

KvWString ConcatCharsWString(const char* left, const KvWString& right) {
    KvWString temp(left);
    temp.AppendString(right);
    return temp;
}

KvWString ConcatWStrings(const KvWString& left, const KvWString& right) {
    KvWString temp(left);
    temp.AppendString(right);
    return temp;
}

std::ostream& PrintKvWString(std::ostream& out, const KvWString& s) {
    const char16_t* units = s.Units();
    if (!units) {
        return out;
    }
    std::string bytes;
    for (const char16_t* p = units; *p && *p <= 0xFF; ++p) {
        bytes.push_back(static_cast<char>(*p));
    }
    out << bytes;
    return out;
}

const char16_t* FormatTimeHMS(int32_t seconds) {
    static char16_t text[9] = u"00:00:00";
    // A negative time shows as zero rather than as garbled digits.
    int32_t s = std::max(seconds, 0);
    // 3725 seconds give 1, 2 and 5, shown as 01:02:05. The loop writes digits at 0, 3 and 6 and
    // the places after them, leaving the colons in place.
    const int32_t fields[3] = {(s / 3600) % 100, (s / 60) % 60, s % 60};
    for (int i = 0; i < 3; ++i) {
        text[i * 3] = static_cast<char16_t>(u'0' + fields[i] / 10);
        text[i * 3 + 1] = static_cast<char16_t>(u'0' + fields[i] % 10);
    }
    return text;
}

bool WriteKvWString(KvBinaryWriter& out, const KvWString& s) {
    std::string bytes = WStringSplitUnits(s.Units(), static_cast<uint32_t>(s.Length()));
    // Counts bytes, not units: 0x8140 followed by 'A' is stored with a count of 3. An empty text
    // and a string without units both store 0, so the difference is lost on reading.
    out.WriteI32(static_cast<int32_t>(bytes.size()));
    out.WriteBytes(bytes.data(), bytes.size());
    return true;
}

bool ReadKvWString(KvBinaryReader& in, KvWString& s) {
    // Remembered so that damage is reported only by the read that first meets it, not by later
    // reads on a failed reader.
    bool wasOk = in.Ok();
    int32_t n = in.ReadI32();
    // Must come before the cast below, which would turn a negative count into a huge one.
    if (in.Ok() && n < 0) {
        in.SetFailed();
    }
    if (in.Ok() && n > 0) {
        in.CheckCount(static_cast<uint64_t>(n), 1, kMaxStoredStringBytes);
    }
    if (in.Failed()) {
        if (wasOk) {
            in.ReportDamage("KvWString");
        }
        s.Clear();
        return false;
    }
    if (n == 0) {
        s.Clear();
        return true;
    }
    // A zero byte among the N bytes ends the text there; the one added ends it otherwise.
    std::string bytes(reinterpret_cast<const char*>(in.ReadView(static_cast<size_t>(n))),
                      static_cast<size_t>(n));
    s.AssignChars(bytes.c_str());
    return true;
}
