/*
 * Holds what the XML data files share: turning element text into numbers and flags, formatting
 * them back, and the steps of loading and saving. Load resets the object, parses the file into a
 * tree, checks the root's name, and leaves the content to the virtual ReadRoot, ReadElement and
 * CheckLoaded. Save builds a tree through WriteElements and hands it to XMLDataWriteDocument,
 * which replaces the file on disk. The number parsers do not report errors: text with no number
 * gives 0 and values out of range stop at the limit.
 */
#include "data/files/xml_data_file.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_document.h"
#include "platform/files/atomic_file.h"
#include "platform/files/path.h"

namespace {

const char* XmlText(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

// Unlike isspace, this does not depend on the locale and can be given a negative char.
bool XmlIsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool XmlIsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the longest decimal number at the start of p: sign, digits with an optional point,
// optional exponent. 0 when there is none.
size_t XmlFloatPrefix(const char* p) {
    size_t i = 0;
    if (p[i] == '+' || p[i] == '-') {
        ++i;
    }
    size_t digits = 0;
    while (XmlIsDigit(p[i])) {
        ++i;
        ++digits;
    }
    if (p[i] == '.') {
        ++i;
        while (XmlIsDigit(p[i])) {
            ++i;
            ++digits;
        }
    }
    // A lone sign or point is not a number, but ".5" and "5." both are.
    if (digits == 0) {
        return 0;
    }
    if (p[i] == 'e' || p[i] == 'E') {
        // The exponent is tried on a second index, so if no digit follows, it is left out: "2e+"
        // gives length 1, just the "2".
        size_t j = i + 1;
        if (p[j] == '+' || p[j] == '-') {
            ++j;
        }
        if (XmlIsDigit(p[j])) {
            while (XmlIsDigit(p[j])) {
                ++j;
            }
            i = j;
        }
    }
    return i;
}

} // namespace

// Text after the number is ignored, so "2.5x" gives 2.5 and "0x10" gives 0.
float XMLDataFloat(const KvString& text) {
    const char* p = XmlText(text);
    while (XmlIsSpace(*p)) {
        ++p;
    }
    const size_t n = XmlFloatPrefix(p);
    if (n == 0) {
        return 0.0f;
    }
    // Only the checked prefix reaches the library, so no hex, infinity or NaN text gets in; a
    // number past float range saturates, as the integers do, rather than becoming an infinity
    // that no file could hold.
    const std::string number(p, n);
    const double value = std::strtod(number.c_str(), nullptr);
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

int32_t XMLDataInt(const KvString& text) {
    const char* p = XmlText(text);
    while (XmlIsSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Saturates like a 32-bit strtol instead of overflowing.
    int64_t value = 0;
    // The negative limit is 2147483648, one more than the positive one, which is why the sum is
    // kept in 64 bits.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    for (; XmlIsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // Clamping at each digit keeps the value small enough that the next multiplication by 10
        // cannot overflow, however long the text.
        if (value > limit) {
            value = limit;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// "2" and "01" are true here, while "true" has no digits and so is false.
bool XMLDataFlagInt(const KvString& text) {
    return XMLDataInt(text) != 0;
}

bool XMLDataFlagWord(const KvString& text) {
    return text.EqualsChars("TRUE");
}

// Stricter than XMLDataFlagInt: "2" and "01" are false.
bool XMLDataFlagOne(const KvString& text) {
    return text.EqualsChars("1");
}

KvString XMLDataFormatF(float value) {
    // The largest float takes 39 digits, a point and six decimals in this format, 47 characters
    // with a sign, so 64 is enough.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return KvString(buffer);
}

KvString XMLDataFormatG(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return KvString(buffer);
}

KvString XMLDataFormatD(int32_t value) {
    // The longest value, -2147483648, takes 11 characters and a terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return KvString(buffer);
}

KvString XMLDataFormatU(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u", value);
    return KvString(buffer);
}

KvXMLTag* XMLDataAddText(KvXMLTag& parent, const char* name, const KvString& text) {
    KvXMLTag* tag = NewXMLTagText(name, text);
    parent.AddChild(tag);
    return tag;
}

// The returned tag is already in the tree. Callers such as VehicleFile::WriteElements use it to
// add attributes.
KvXMLTag* XMLDataAddElement(KvXMLTag& parent, const char* name) {
    KvXMLTag* tag = NewXMLTag(name);
    parent.AddChild(tag);
    return tag;
}

void XMLDataFile::Read(KvBinaryReader& in) {
    // Same order as Write. Derived classes call this first, so these fields lead their streams.
    mVersionNumber = in.ReadF32();
    ReadKvString(in, mFileName);
}

void XMLDataFile::Write(KvBinaryWriter& out) const {
    out.WriteF32(mVersionNumber);
    WriteKvString(out, mFileName);
}

uint32_t XMLDataFile::GetStreamSize() const {
    return 4 + XMLDataStringSize(mFileName);
}

KvString XMLDataFile::GetFilePath(int32_t fileId) {
    KvFileData* files = GetFileData();
    return files ? KvString(PlatHostPath(XmlText(files->GetPath(fileId))).c_str()) : KvString("");
}

bool XMLDataFile::Load(int32_t fileId) {
    // Comes before the file is opened, so any failure below leaves the defaults and not the
    // previous contents.
    Reset();
    KvFileData* files = GetFileData();
    std::istream* in = files ? files->OpenInputText(fileId) : nullptr;
    if (!in || in->fail()) {
        KvLog(GetLogPrefix(), GetOpenFailText(), XmlText(GetFilePath(fileId)));
        return false;
    }
    KvXMLDocument document;
    const bool parsed = document.Load(*in, GetStopTag());
    // Closed before the result is looked at, so a failed parse releases the file too.
    files->Close(fileId);
    if (!parsed) {
        KvLog(GetLogPrefix(), document.GetErrorText());
        return false;
    }
    const KvXMLTag* root = document.GetRootIfNamed(GetRootName());
    if (!root) {
        KvLog(GetLogPrefix(), "Invalid XML root node");
        return false;
    }
    ReadRoot(*root);
    // The derived class has the last word: it may still refuse the file after its elements were
    // read.
    return CheckLoaded(fileId);
}

bool XMLDataWriteDocument(int32_t fileId, const KvXMLDocument& document, const char* logPrefix,
                          bool settings) {
    KvFileData* files = GetFileData();
    const KvFileRecord* record = files ? files->GetRecord(fileId) : nullptr;
    if (record) {
        files->FindFile(fileId);
    }
    const std::string path = record ? PlatHostPath(XmlText(record->mPath)) : std::string();
    if (!record || record->mRefused) {
        KvLog(logPrefix, "Could not open ", path, " for saving");
        return false;
    }
    std::ostringstream text;
    document.Write(text);
    const std::string bytes = text.str();
    // A settings file that already holds these bytes is left alone, and this counts as a
    // successful save.
    if (settings && PlatFileHolds(XmlText(record->mPath), bytes)) {
        return true;
    }
    // Replaced whole or not at all: a full disk or a killed process leaves the old file.
    PlatAtomicFile file;
    if (!file.Open(XmlText(record->mPath))) {
        KvLog(logPrefix, "Could not open ", path, " for saving");
        return false;
    }
    // Commit runs only if the whole text was written.
    const bool written = file.Write(bytes.data(), bytes.size()) && file.Commit();
    // A view of the old bytes must not be handed out again.
    files->Close(fileId);
    if (!written) {
        KvLog(logPrefix, "Could not write ", path);
    }
    return written;
}

// Visits only the root's direct children, in document order. A class that needs the whole root at
// once overrides this, as TOEFile does.
void XMLDataFile::ReadRoot(const KvXMLTag& root) {
    for (const KvXMLTag* child = root.mFirstChild; child; child = child->mNextSibling) {
        ReadElement(*child);
    }
}

bool XMLDataFile::Save(int32_t fileId) {
    KvXMLDocument document(GetRootName());
    // The whole tree is built in memory before any file is touched.
    WriteElements(*document.GetRoot());
    return XMLDataWriteDocument(fileId, document, GetLogPrefix(), IsSettingsFile());
}
