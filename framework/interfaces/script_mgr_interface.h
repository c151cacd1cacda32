#pragma once

// What lower layers ask of the script manager.
class IOruScriptMgr {
public:
    // Runs once when the game time limit has expired.
    virtual void EndOfTime() = 0;

protected:
    ~IOruScriptMgr() = default;
};

// Until a script manager is wired: no script to run.
class OruDefaultScriptMgr : public IOruScriptMgr {
public:
    static OruDefaultScriptMgr& Instance();

    void EndOfTime() override {}
};

// Never null: the default until the composition root wires the script manager.
extern IOruScriptMgr* gIOruScriptMgr;
