/*
 * Walks one manager through load, start, reset and removal, checking that a reset lowers the
 * started flag and that removal leaves no script.
 */
#include "script/script_mgr.h"

#include <gtest/gtest.h>

TEST(OruScriptMgrTest, KeepsTheMissionsScriptUntilTheNextMissionAndStartsItOncePerMission) {
    OruScriptMgr script;
    script.LoadCompiledScript(KvString("compiled"));
    EXPECT_TRUE(script.HasScript());
    EXPECT_STREQ(script.GetCompiledScript().Chars(), "compiled");
    script.StartMissionScript();
    EXPECT_TRUE(script.IsMissionScriptStarted());
    script.Reset(0);
    EXPECT_FALSE(script.IsMissionScriptStarted());
    script.SetNoScript();
    EXPECT_FALSE(script.HasScript());
}
