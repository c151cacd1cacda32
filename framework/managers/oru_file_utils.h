#pragma once

#include <cstdint>

// The file utilities: a placeholder the game manager creates, initialises and deletes. It holds
// nothing and has no frame step.
class KvFileUtils {
public:
    virtual ~KvFileUtils() = default;
};

class OruFileUtils : public KvFileUtils {
public:
    OruFileUtils() = default;
    ~OruFileUtils() override = default;

    int32_t Initialize() { return 0; }
    void Nothing() {}
};

// Filled by the composition root's wiring; the game manager owns them.
extern OruFileUtils* gOruFileUtils;
extern KvFileUtils* gKvFileUtils;
