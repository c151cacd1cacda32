#pragma once

#include "scene/files/qob_loader.h"

// The reader of ROB model files: QOB models whose model chunk carries extension data for the
// simulation side.
class ROBLoader : public KvQOBLoader {
protected:
    const char* GetLogName() const override { return "ROBLoader"; }
};
