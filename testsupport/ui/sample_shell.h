#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/text/str_mgr.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/ui/ui_builder.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/root_container.h"

// The sample's string files written into `folder` and loaded into a new string manager, as the
// game loads them at start-up.
inline ::testing::AssertionResult TsLoadSampleStrings(TsTempDir& folder) {
    for (const auto& [name, bytes] : SampleStringFiles()) {
        folder.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    CreateStrMgr();
    if (!GetStrMgr()->LoadBinary(folder.File("strings.res").c_str())) {
        return ::testing::AssertionFailure() << "the sample's strings.res does not load";
    }
    return ::testing::AssertionSuccess();
}

// The sample interface ("oru.res" of the sample shell) read under `root`.
inline ::testing::AssertionResult TsReadSampleShell(KvRootContainer& root) {
    const std::vector<uint8_t> layout =
        TsReadFileBytes((std::filesystem::path(TESS_SAMPLE_SHELL_DIR) / "oru.res").string());
    if (!TsReadUIFile(layout, root, UIColorPalette::Instance())) {
        return ::testing::AssertionFailure() << "the sample's oru.res does not read";
    }
    return ::testing::AssertionSuccess();
}
