#pragma once

#include <sstream>
#include <string>

#include "data/mission/setup_file.h"
#include "foundation/xml/xml_document.h"

// Reads the children of an "Engine" element given as text into the setup.
inline bool SetupReadEngine(SetupFile& setup, const std::string& text) {
    KvXMLDocument document;
    std::istringstream in(text);
    if (!document.Load(in) || !document.GetRoot()) {
        return false;
    }
    for (const KvXMLTag* child = document.GetRoot()->mFirstChild; child; child = child->mNextSibling) {
        setup.ReadEngineElement(*child);
    }
    return true;
}

// The "Engine" element the setup writes, as text.
inline std::string SetupWriteEngine(const SetupFile& setup) {
    KvXMLDocument document("Engine");
    setup.WriteEngineSections(*document.GetRoot());
    std::ostringstream out;
    document.Write(out);
    return out.str();
}
