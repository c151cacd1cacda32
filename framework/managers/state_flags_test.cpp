#include "framework/managers/state_flags.h"

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Two names for one bit let one subsystem clear what another still tests for; two bits under
// one meaning split a switch in half.
TEST(StateFlagsTest, EveryBitHasOneName) {
    std::ifstream in(TESS_TESTDATA_DIR "/managers/state_flags.h");
    std::stringstream read;
    read << in.rdbuf();
    const std::string header = read.str();
    const std::regex definition(R"(constexpr\s+\w+\s+kStateFlag_(\w+)\s*=\s*(\w+)\s*;)");
    std::map<unsigned long, std::string> byValue;
    unsigned long seen = 0;
    for (std::sregex_iterator it(header.begin(), header.end(), definition), end; it != end; ++it) {
        const std::string name = (*it)[1];
        const unsigned long value = std::stoul((*it)[2], nullptr, 0);
        EXPECT_NE(value, 0u) << name;
        EXPECT_EQ(value & (value - 1), 0u) << "kStateFlag_" << name << " is not a single bit";
        EXPECT_EQ(seen & value, 0u) << "kStateFlag_" << name << " repeats kStateFlag_" << byValue[value];
        seen |= value;
        byValue.emplace(value, name);
    }
    EXPECT_EQ(byValue.at(0x20), "AutoServe");
}

} // namespace
