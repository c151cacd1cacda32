// Every library linked whole and nothing run: its coverage mapping names every function, so the
// coverage report sees the readers that no fuzz target links. Built only for the report.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) {
    return 0;
}
