#pragma once

#include <iosfwd>
#include <string>

class KvString;
class KvWString;

// Standard-string copies of the engine's strings, for comparing and printing in tests. An
// unallocated string gives `whenNull`, which a test that tells null from empty sets to a marker.
std::string TsText(const KvString& s, const char* whenNull = "");
std::u16string TsUnits(const KvWString& s, const char16_t* whenNull = u"");

// What is left of `in`, or "<null>" when there is no stream.
std::string TsReadAll(std::istream* in);

// GoogleTest prints these in failure messages instead of their bytes.
void PrintTo(const KvString& s, std::ostream* os);
void PrintTo(const KvWString& s, std::ostream* os);
