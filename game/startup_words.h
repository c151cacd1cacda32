#pragma once

// The two command-line words start-up acts on before any manager exists. Everything else on
// the command line is the state manager's to parse.
struct KvStartupWords {
    bool mMemDump = false;
    bool mDedicatedServer = false;
};

// Whole words separated by blanks, letter case ignored: "memdump" turns memory logging on and
// "-autoserve" makes a dedicated server; "-autoserve=1" is a different word and does nothing.
// A null command line holds no words.
KvStartupWords ScanStartupWords(const char* commandLine);
