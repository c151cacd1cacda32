/*
 * Defines the two global file utility pointers, both null at first.
 */
#include "framework/managers/oru_file_utils.h"

OruFileUtils* gOruFileUtils = nullptr;
KvFileUtils* gKvFileUtils = nullptr;
