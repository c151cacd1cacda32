// The XML parser on any bytes; a tree that parses is written and parsed again until the text
// settles. Not symmetric against the input: layout between elements is dropped, and a value of
// blanks and line ends alone is written but read back as no value, so the first written text
// may still change once; from the second on, writing and parsing must give the same text.
// The parser also takes any token as an attribute name ("=", a quoted text), which the writer
// puts out bare; such a tree has no written form to compare, so only trees whose attribute names
// are names are checked.
#include <sstream>
#include <string>

#include "foundation/xml/xml_document.h"
#include "foundation/xml/xml_tag.h"
#include "fuzz/fuzz_support.h"

namespace {

bool FzIsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
}

// Over the whole length: a quoted token taken as a name may hold a NUL, which would end a
// C-string walk early.
bool FzIsName(const KvString& name) {
    const char* s = name.Chars();
    const size_t length = static_cast<size_t>(name.Length());
    if (!s || length == 0 || !FzIsNameStart(s[0])) {
        return false;
    }
    for (size_t i = 1; i < length; ++i) {
        if (!FzIsNameStart(s[i]) && s[i] != '.' && s[i] != '-') {
            return false;
        }
    }
    return true;
}

// Walks siblings in a loop and children by recursion, no deeper than the parser nests.
bool FzNamesAreNames(const KvXMLTag* tag) {
    for (; tag; tag = tag->mNextSibling) {
        for (int32_t i = 0; i < tag->mAttributes.GetCount(); ++i) {
            if (!FzIsName(tag->mAttributes[i].mName)) {
                return false;
            }
        }
        if (!FzNamesAreNames(tag->mFirstChild)) {
            return false;
        }
    }
    return true;
}

bool FzParseAndWrite(const std::string& text, const char* stopTag, std::string& written) {
    std::istringstream in(text);
    KvXMLDocument document;
    const bool ok = document.Load(in, stopTag);
    if (!ok || !document.GetRoot() || !FzNamesAreNames(document.GetRoot())) {
        return false;
    }
    std::ostringstream out;
    document.Write(out);
    written = out.str();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    const std::string text(FzText(data, size));
    std::string first;
    if (!FzParseAndWrite(text, nullptr, first)) {
        // The head-only parse a loader uses must survive the same bytes.
        std::string ignored;
        FzParseAndWrite(text, "Objects", ignored);
        return 0;
    }
    std::string second;
    FzCheck(FzParseAndWrite(first, nullptr, second), "a written tree parses again");
    std::string third;
    FzCheck(FzParseAndWrite(second, nullptr, third), "a rewritten tree parses again");
    FzCheck(second == third, "a rewritten tree writes back to the same text");
    return 0;
}
