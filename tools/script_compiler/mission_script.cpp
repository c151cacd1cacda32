/*
 * Finds the listing through the XML parser, compiles it to letters and splices these into the raw
 * text by string search, so the document is never written back and the remaining bytes keep their
 * layout.
 */
#include "tools/script_compiler/mission_script.h"

#include <sstream>

#include "foundation/xml/xml_document.h"
#include "foundation/xml/xml_tag.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/compiled/script_listing.h"

namespace {

// Looks at the root's children and grandchildren only, in document order, and returns the first
// match; a null root gives null.
const KvXMLTag* FindScriptSource(const KvXMLTag* root) {
    for (const KvXMLTag* section = root ? root->mFirstChild : nullptr; section;
         section = section->mNextSibling) {
        if (section->mName.EqualsChars("ScriptSource")) {
            return section;
        }
        for (const KvXMLTag* child = section->mFirstChild; child; child = child->mNextSibling) {
            if (child->mName.EqualsChars("ScriptSource")) {
                return child;
            }
        }
    }
    return nullptr;
}

} // namespace

bool CompileMissionScript(std::string& fileText, std::string& error) {
    std::string listing;
    {
        KvXMLDocument document;
        std::istringstream in(fileText);
        if (!document.Load(in)) {
            error = std::string("not an XML file: ") + document.GetErrorText();
            return false;
        }
        const KvXMLTag* source = FindScriptSource(document.GetRoot());
        if (!source) {
            error = "no ScriptSource element";
            return false;
        }
        const char* text = source->mValue.mText.Chars();
        // The listing is copied out, as the document and its tags end with this block; a null text
        // counts as an empty listing.
        listing = text ? text : "";
    }
    OruCompiledScriptWriter writer;
    if (!OruCompileScriptListing(listing, writer, error)) {
        return false;
    }
    const std::string element = "<ScriptCompiled>" + writer.Letters() + "</ScriptCompiled>";
    const std::string empty = "<ScriptCompiled/>";
    // The empty form is tried first: found at 100, its 17 characters give an end of 117. Otherwise
    // the range runs through the closing tag.
    size_t begin = fileText.find(empty);
    size_t end = begin == std::string::npos ? begin : begin + empty.size();
    if (begin == std::string::npos) {
        begin = fileText.find("<ScriptCompiled>");
        const size_t close = fileText.find("</ScriptCompiled>", begin);
        if (begin == std::string::npos || close == std::string::npos) {
            error = "no ScriptCompiled element";
            return false;
        }
        end = close + std::string("</ScriptCompiled>").size();
    }
    // The text changes only here, so each failure above leaves it as given.
    fileText.replace(begin, end - begin, element);
    return true;
}
