/*
 * Looks up texts by the low bits of an id, fills numbered arguments into them and appends stored
 * tables from a binary reader. FormatString takes its template through GetString, so an unknown id
 * yields the formatted placeholder instead of an error. Read consumes a count with its entries,
 * then a count with its extra strings, and the order must match the stored form.
 */
#include "foundation/text/string_table.h"

#include "foundation/streams/binary_reader.h"

KvStringTable::KvStringTable() : mName("String"), mSecondName("") {}

// The index is compared unsigned against the count, so the cast back to a signed index cannot go
// negative.
const KvStringEntry* KvStringTable::GetEntry(uint32_t i) const {
    return i < static_cast<uint32_t>(mEntries.GetCount()) ? &mEntries[static_cast<int32_t>(i)] : nullptr;
}

// Bits above the low 20 are ignored: id 0x300005 reads entry 5, and if that is absent the text is
// "NULL table=String, idx=5".
KvWString& KvStringTable::GetString(KvWString& out, uint32_t id) const {
    const uint32_t e = id & kEntryMask;
    if (const KvStringEntry* entry = GetEntry(e)) {
        out = entry->mText;
    } else {
        out = KvWString("NULL table=") + mName + ", idx=" + KvWString::FromInt(static_cast<int32_t>(e));
    }
    return out;
}

// The output is assigned last, so arguments may point into its old text. Only the template is
// scanned, so a % inside an argument stays as it is.
KvWString& KvStringTable::FormatString(KvWString& out, uint32_t id, const char16_t* const args[10]) const {
    KvWString templ;
    GetString(templ, id);
    const int32_t n = templ.Length();
    KvWString result = KvWString::KvWStringSized(n);
    const char16_t* t = templ.Units();
    for (int32_t i = 0; i < n; ++i) {
        if (t[i] != u'%') {
            result.AppendUnitInPlace(t[i]);
            continue;
        }
        // A lone % at the end is dropped: "50%" gives "50".
        if (i + 1 == n) {
            break;
        }
        const char16_t next = t[++i];
        if (next == u'%') {
            // Just one digit is taken, so "%12" is argument 1 followed by "2".
            result.AppendUnitInPlace(u'%');
        } else if (next >= u'0' && next <= u'9') {
            if (const char16_t* arg = args ? args[next - u'0'] : nullptr) {
                result.AppendUnitsInPlace(arg);
            }
        } else {
            result.AppendUnitInPlace(u'%');
            result.AppendUnitInPlace(next);
        }
    }
    out = result;
    return out;
}

bool KvStringTable::Read(KvBinaryReader& in) {
    // Every count is held against the bytes left before it sizes anything: an entry takes at
    // least its 4-byte length and 2-byte value, an extra string its length.
    const int32_t n = in.ReadI32();
    // The sign is tested before the cast, which would turn -1 into a huge count.
    if (n < 0 || !in.CheckCount(static_cast<uint64_t>(n), 6, kMaxEntries)) {
        in.SetFailed();
        return false;
    }
    // Entries already held keep their indexes: with 5 present, 3 new ones become 5 to 7.
    const int32_t first = mEntries.GetCount();
    if (!mEntries.SetSize(first + n)) {
        in.SetFailed();
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        KvStringEntry& entry = mEntries[first + i];
        ReadKvWString(in, entry.mText);
        entry.mValue = in.ReadU16();
        // One check covers both the text and the value; the cut removes this entry and the unread
        // ones. A failure at i = 2 keeps two new entries.
        if (in.Failed()) {
            mEntries.SetSize(first + i);
            return false;
        }
    }
    const int32_t m = in.ReadI32();
    if (m < 0 || !in.CheckCount(static_cast<uint64_t>(m), 4, kMaxEntries)) {
        in.SetFailed();
        return false;
    }
    for (int32_t i = 0; i < m; ++i) {
        KvWString extra;
        if (!ReadKvWString(in, extra)) {
            return false;
        }
        mExtraStrings.Add(extra);
    }
    return in.Ok();
}
