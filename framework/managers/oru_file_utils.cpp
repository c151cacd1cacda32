#include "framework/managers/oru_file_utils.h"

OruFileUtils* gOruFileUtils = nullptr;
KvFileUtils* gKvFileUtils = nullptr;

void OruFileUtils::Create() {
    if (!gOruFileUtils) {
        gOruFileUtils = new OruFileUtils();
        gKvFileUtils = gOruFileUtils;
    }
}

OruFileUtils::~OruFileUtils() {
    if (gOruFileUtils == this) {
        gOruFileUtils = nullptr;
        gKvFileUtils = nullptr;
    }
}
