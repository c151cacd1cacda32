// The 8-bit tokenizer under every hand-edited text file ("ModsCont.txt", "ModsSet.txt",
// "strings.txt", ...), over the whole input. A text that is split, not stored: no round trip;
// every word must fit a line and the tokenizer must come to the end.
#include <cstring>
#include <sstream>
#include <string>

#include "foundation/text/parser.h"
#include "foundation/text/stream_tokenizer.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    std::istringstream in{std::string(FzText(data, size))};
    KvStreamTokenizer tok(&in);
    size_t words = 0;
    try {
        while (tok.NextToken()) {
            FzCheck(std::strlen(tok.Token()) < KvStreamTokenizer::kLineBytes, "a word fits a line");
            FzCheck(++words <= size, "every word takes at least one byte");
        }
        FzCheck(tok.AtEnd(), "the tokenizer ends at the end of the stream");
    } catch (const KvParser::ReadException&) {
        // The documented way a malformed text is refused.
    }
    return 0;
}
