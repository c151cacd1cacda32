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
    // Makes the one instance when there is none and fills both pointers.
    static void Create();
    ~OruFileUtils() override;

    int32_t Initialize() { return 0; }
    void Nothing() {}
};

extern OruFileUtils* gOruFileUtils;
extern KvFileUtils* gKvFileUtils;
