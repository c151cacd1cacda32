// The 16-bit tokenizer on any units (the input's byte pairs, low first), with the default
// delimiters or, when the first unit is odd, the first few units as delimiters. Split, not
// stored: no round trip. The count it gives must be the number of tokens it then hands out.
#include <string>

#include "foundation/strings/wide_string.h"
#include "foundation/text/wide_string_tokenizer.h"
#include "fuzz/fuzz_support.h"

namespace {

KvWString FzWide(const std::u16string& units) {
    return KvWString::KvWStringUnits(units.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    const bool own = !units.empty() && (units[0] & 1) != 0;
    const size_t delimiterCount = own ? units.size() < 4 ? units.size() : 4 : 0;
    const KvWString text = FzWide(units.substr(delimiterCount));
    KvWStringTokenizer tok = own ? KvWStringTokenizer(text, FzWide(units.substr(0, delimiterCount)))
                                 : KvWStringTokenizer::KvWStringTokenizerDefault(text);
    const int32_t counted = tok.CountTokens();
    int32_t handed = 0;
    KvWString token;
    while (tok.HasMoreTokens()) {
        tok.NextToken(token);
        ++handed;
        FzCheck(handed <= static_cast<int32_t>(units.size()) + 1, "every token moves the position on");
    }
    FzCheck(handed == counted, "the count is the number of tokens handed out");
    return 0;
}
