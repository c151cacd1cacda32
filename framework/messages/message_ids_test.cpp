#include "framework/messages/message_ids.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

const std::regex kDefinition(R"(constexpr\s+\w+\s+kMsgID_(\w+)\s*=\s*(\w+)\s*;)");

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An id defined twice under two names is the fault this guards against: one handler hears a
// message that another subsystem meant differently.
TEST(MessageIdsTest, EveryValueHasOneName) {
    const std::string header = ReadText(TESS_TESTDATA_DIR "/messages/message_ids.h");
    std::map<unsigned long, std::string> byValue;
    std::map<std::string, unsigned long> byName;
    for (std::sregex_iterator it(header.begin(), header.end(), kDefinition), end; it != end; ++it) {
        const std::string name = (*it)[1];
        const std::string given = (*it)[2];
        // An object-addressed id that two kinds of object read their own way is written as a
        // named alias of the first: deliberate, so it is no second name for the value.
        if (given.rfind("kMsgID_", 0) == 0) {
            EXPECT_TRUE(byName.count(given.substr(7)) != 0) << "kMsgID_" << name << " aliases an unknown id";
            EXPECT_TRUE(byName.emplace(name, byName[given.substr(7)]).second)
                << "kMsgID_" << name << " defined twice";
            continue;
        }
        const unsigned long value = std::stoul(given, nullptr, 0);
        EXPECT_LE(value, 0xFFFFu) << name;
        auto [at, fresh] = byValue.emplace(value, name);
        EXPECT_TRUE(fresh) << value << " is both kMsgID_" << at->second << " and kMsgID_" << name;
        EXPECT_TRUE(byName.emplace(name, value).second) << "kMsgID_" << name << " defined twice";
    }
    EXPECT_GT(byValue.size(), 100u) << "the header was not read";
    EXPECT_EQ(byName.at("StateChangeRequest"), kMsgID_StateChangeRequest);
    EXPECT_EQ(byName.at("ChatLine"), kMsgID_ChatLine);
}

// Ids kept beside the code that sends them are how the repeats came about.
TEST(MessageIdsTest, NoOtherSourceDefinesAnId) {
    const std::filesystem::path root = std::filesystem::path(TESS_TESTDATA_DIR).parent_path();
    const std::filesystem::path header =
        std::filesystem::path(TESS_TESTDATA_DIR) / "messages" / "message_ids.h";
    int scanned = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (!it->is_regular_file() || (extension != ".h" && extension != ".cpp") ||
            std::filesystem::equivalent(it->path(), header)) {
            continue;
        }
        ++scanned;
        const std::string text = ReadText(it->path());
        std::smatch found;
        EXPECT_FALSE(text.find("kMsgID_") != std::string::npos && std::regex_search(text, found, kDefinition))
            << it->path() << " defines kMsgID_" << found[1] << "; message ids live in message_ids.h";
    }
    EXPECT_GT(scanned, 50);
}

} // namespace
