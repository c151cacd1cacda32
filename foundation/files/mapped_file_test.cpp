/*
 * Exercises file mapping against real files in a temporary folder, and shared memory by opening
 * one name twice in the same process. The mapping tests take one object through several opens or
 * stream rebuilds and check its view, stream and size along the way.
 */
#include "foundation/files/mapped_file.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/files/shared_memory.h"
#include "foundation/strings/string.h"
#include "testsupport/foundation/text.h"
#include "testsupport/platform/temp_dir.h"

TEST(KvMappedFile, ReadsEveryByteAndRereadsAfterRebuild) {
    TsTempDir dir;
    // The explicit length keeps the zero byte, where a plain C string would end.
    const std::string bytes("abc\0def\r\nx", 10);
    dir.Write("Blob.BIN", bytes);
    // The name differs from the written one in letter case, so opening must ignore case.
    KvMappedFile file(KvString((dir.Path() + "/blob.bin").c_str()));
    ASSERT_NE(file.GetView(), nullptr);
    EXPECT_EQ(file.GetSize(), 10u);
    ASSERT_NE(file.GetStream(), nullptr);
    EXPECT_EQ(TsReadAll(file.GetStream()), bytes);
    EXPECT_EQ(file.GetStream()->get(), std::char_traits<char>::eof());

    file.RebuildStream();
    EXPECT_EQ(TsReadAll(file.GetStream()), bytes);
    file.RebuildStream();
    // Three back from the end of 10 bytes is offset 7, the carriage return.
    file.GetStream()->seekg(-3, std::ios::end);
    EXPECT_EQ(TsReadAll(file.GetStream()), std::string("\r\nx"));
    // A failure left by the read above would satisfy the next check by itself, so the state is
    // cleared first.
    file.GetStream()->clear();
    file.GetStream()->seekg(11);
    EXPECT_TRUE(file.GetStream()->fail()) << "no seeking past the end";

    file.Close();
    EXPECT_EQ(file.GetView(), nullptr);
    EXPECT_EQ(file.GetStream(), nullptr);
    EXPECT_EQ(file.GetSize(), 10u);
}

TEST(KvMappedFile, MissingAndEmptyFilesFail) {
    TsTempDir dir;
    dir.Write("empty.txt", "");
    KvMappedFile file;
    EXPECT_EQ(file.Open((dir.Path() + "/none.txt").c_str(), true), nullptr);
    EXPECT_EQ(file.GetStream(), nullptr);
    EXPECT_EQ(file.Open((dir.Path() + "/empty.txt").c_str(), true), nullptr);
    EXPECT_EQ(file.GetStream(), nullptr);
    EXPECT_EQ(file.Open(dir.Path().c_str(), true), nullptr) << "a folder is no file";
    EXPECT_EQ(file.Open(nullptr, true), nullptr);

    // A failed file asked for a stream gets one that is at its end at once.
    file.RebuildStream();
    ASSERT_NE(file.GetStream(), nullptr);
    EXPECT_EQ(file.GetStream()->get(), std::char_traits<char>::eof());
}

TEST(KvSharedMemory, TwoHoldersOfOneNameSeeTheSameBytes) {
    KvSharedMemory a("KvSharedMemoryTest", 24);
    ASSERT_NE(a.GetView(), nullptr);
    auto* pa = static_cast<unsigned char*>(a.GetView());
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(pa[i], 0) << "a new block is zero";
    }
    // The first holder is still alive here, so the second must join the existing block.
    KvSharedMemory b("KvSharedMemoryTest", 24);
    ASSERT_NE(b.GetView(), nullptr);
    pa[5] = 42;
    EXPECT_EQ(static_cast<unsigned char*>(b.GetView())[5], 42);
    EXPECT_EQ(KvSharedMemory(nullptr, 24).GetView(), nullptr);
}
