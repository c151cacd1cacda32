/*
 * Compiles a text listing, one string or block to a line, into a script writer. Each line is cut
 * into its keyword and the rest, which goes to the string or block compiler; these turn tokens
 * into numbers and kinds, and add to the writer once their whole line has parsed. The first faulty
 * line ends the work, and its message travels back up to be given a line number.
 */
#include "script/compiled/script_listing.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "framework/managers/script_mgr.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"

namespace {

constexpr int32_t kActionCount = 144;
constexpr int32_t kFunctionCount = 100;

// Takes the text only if all of it is a decimal number from low to high, and leaves out alone
// otherwise. Both bounds must fit in 32 bits, or the final cast would lose bits.
bool ParseInteger(const std::string& text, int64_t low, int64_t high, int32_t& out) {
    // Without this test an empty text would pass as 0, since the end pointer would already stand
    // on the NUL.
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

// A word or a literal: its kind and its bits.
bool ParseLiteral(const std::string& token, CodeItem& out) {
    int32_t value = 0;
    if (token.size() > 1 && token[0] == 'f') {
        errno = 0;
        char* end = nullptr;
        const float f = std::strtof(token.c_str() + 1, &end);
        // strtof also reads "inf" and "nan", so "finf" and "fnan" get this far and are turned down
        // by the finite test.
        if (errno != 0 || *end != '\0' || !std::isfinite(f)) {
            return false;
        }
        uint32_t bits = 0;
        // The value keeps its bit pattern, not its rounded number: "f1.5" gives 0x3FC00000.
        std::memcpy(&bits, &f, sizeof bits);
        out = {KvScriptMgr::kCode_Float, bits};
        return true;
    }
    if (token.size() > 1 && token[0] == 'b') {
        if (!ParseInteger(token.substr(1), 0, 1, value)) {
            return false;
        }
        out = {KvScriptMgr::kCode_Bool, static_cast<uint32_t>(value)};
        return true;
    }
    if (token.size() > 1 && token[0] == 's') {
        if (!ParseInteger(token.substr(1), INT32_MIN, INT32_MAX, value)) {
            return false;
        }
        // The value is a string's id, which is not checked against the strings added so far.
        out = {KvScriptMgr::kCode_String, static_cast<uint32_t>(value)};
        return true;
    }
    if (!ParseInteger(token, INT32_MIN, INT32_MAX, value)) {
        return false;
    }
    out = {KvScriptMgr::kCode_Integer, static_cast<uint32_t>(value)};
    return true;
}

// Code may hold "nop", actions such as "a12" and functions such as "v3" besides the literals.
// Parameter words go straight to ParseLiteral, so these three forms are refused there.
bool ParseItem(const std::string& token, CodeItem& out) {
    int32_t value = 0;
    if (token == "nop") {
        out = {KvScriptMgr::kCode_Nothing, 0};
        return true;
    }
    if (token.size() > 1 && token[0] == 'a') {
        if (!ParseInteger(token.substr(1), 0, kActionCount - 1, value)) {
            return false;
        }
        out = {KvScriptMgr::kCode_Action, static_cast<uint32_t>(value)};
        return true;
    }
    if (token.size() > 1 && token[0] == 'v') {
        if (!ParseInteger(token.substr(1), 0, kFunctionCount - 1, value)) {
            return false;
        }
        out = {KvScriptMgr::kCode_Function, static_cast<uint32_t>(value)};
        return true;
    }
    return ParseLiteral(token, out);
}

bool CompileString(const std::string& rest, OruCompiledScriptWriter& out, std::string& fault) {
    // The first space ends the id and all after it is text, further spaces included: "7 hello
    // world" keeps both inner spaces. With no space the text is empty.
    const size_t space = rest.find(' ');
    int32_t id = 0;
    if (!ParseInteger(rest.substr(0, space), INT32_MIN, INT32_MAX, id)) {
        fault = "a string needs an integer id";
        return false;
    }
    const std::string text = space == std::string::npos ? std::string() : rest.substr(space + 1);
    if (text.size() > KvScriptMgr::kMaxStringLength || text.find('\0') != std::string::npos) {
        fault = "a string's text is longer than 511 bytes or holds a NUL";
        return false;
    }
    out.AddString(id, text);
    return true;
}

bool CompileBlock(const std::string& rest, OruCompiledScriptWriter& out, std::string& fault) {
    std::istringstream tokens(rest);
    std::vector<std::string> head;
    std::vector<std::string> items;
    bool inCode = false;
    for (std::string token; tokens >> token;) {
        // The first lone ':' parts the head from the code. A second one lands among the items and
        // fails there as a code item.
        if (token == ":" && !inCode) {
            inCode = true;
        } else {
            (inCode ? items : head).push_back(token);
        }
    }
    int32_t id = 0;
    int32_t eventType = 0;
    // The size test has to come before head[0] and head[1] are read, and it also keeps head.size()
    // - 2 below from wrapping.
    if (!inCode || head.size() < 2 || !ParseInteger(head[0], INT32_MIN, INT32_MAX, id) ||
        !ParseInteger(head[1], 0, OruScriptMgr::kEventTypeCount - 1, eventType)) {
        fault = "a block needs an id, an event type from 0 to 41, its words and a ':'";
        return false;
    }
    const size_t words = static_cast<size_t>(OruScriptMgr::ParamCountOf(eventType));
    // The writer stores no parameter count, so one word too many or too few would shift everything
    // a reader takes after it.
    if (head.size() - 2 != words) {
        fault = "event type " + std::to_string(eventType) + " takes " + std::to_string(words) +
                " parameter words, not " + std::to_string(head.size() - 2);
        return false;
    }
    std::vector<uint32_t> params;
    for (size_t i = 2; i < head.size(); ++i) {
        CodeItem word;
        if (!ParseLiteral(head[i], word)) {
            fault = "'" + head[i] + "' is not a parameter word";
            return false;
        }
        // The kind is dropped here: "1" and "f1.5" are both stored as bare 32-bit words, 1 and
        // 0x3FC00000.
        params.push_back(word.mValue);
    }
    std::vector<CodeItem> code;
    for (const std::string& token : items) {
        CodeItem item;
        if (!ParseItem(token, item)) {
            fault = "'" + token + "' is not a code item";
            return false;
        }
        code.push_back(item);
    }
    out.AddBlock(id, eventType, params, code);
    return true;
}

} // namespace

// On failure the writer still holds what the lines before the faulty one added, so a caller should
// not use it as a whole script. On success error is left untouched, and an empty listing succeeds.
bool OruCompileScriptListing(const std::string& listing, OruCompiledScriptWriter& out, std::string& error) {
    std::istringstream lines(listing);
    int32_t number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Blank and comment lines count too, so the number in a message matches the line in the
        // listing.
        ++number;
        // getline cuts at the line feed alone; a carriage return left in place would become part
        // of a string's text.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t first = line.find_first_not_of(" \t");
        // A '#' opens a comment only as the first character after the indent; later in a string
        // line it is plain text.
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        line = line.substr(first);
        const size_t space = line.find_first_of(" \t");
        const std::string keyword = line.substr(0, space);
        // Just one separator is dropped, so a second space before a string's id leaves the id
        // empty and the line fails, while a block line splits on any white space.
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        std::string fault;
        bool ok = false;
        if (keyword == "string") {
            ok = CompileString(rest, out, fault);
        } else if (keyword == "block") {
            ok = CompileBlock(rest, out, fault);
        } else {
            fault = "'" + keyword + "' is neither string nor block";
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": " + fault;
            return false;
        }
    }
    return true;
}
