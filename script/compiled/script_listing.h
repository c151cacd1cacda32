#pragma once

#include <string>

class OruCompiledScriptWriter;

// Compiles a script listing, the form a mission keeps in its "ScriptSource", into a compiled
// script. One entry per line:
//   string <id> <text>                         the text runs to the end of the line
//   block <id> <event type> <words> : <items>  exactly the event's parameter words
// Words and literal items: 12 (an integer), f1.5 (a float), b1 (a boolean), s3 (a string id).
// Other items: nop, a<n> (action n), v<n> (value function n). Blank lines and lines that
// begin with # are skipped. False with the line and its fault in `error` for anything else.
bool OruCompileScriptListing(const std::string& listing, OruCompiledScriptWriter& out, std::string& error);
