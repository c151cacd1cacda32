#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/files/xml_data_file.h"
#include "foundation/files/file_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "platform/files/path.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"

// A registry over a temporary folder, with the log captured: a record loads from text and saves
// back to text.
class DataFileTest : public ::testing::Test {
protected:
    // Registers a file of the folder by its full path.
    int32_t Register(const std::string& name) {
        return mFiles.RegisterPath(KvFileName(GamePath(name).c_str()));
    }
    std::string GamePath(const std::string& name) const { return PlatGamePath(mDir.File(name)); }
    // A registered file as log lines name it: the path this machine gives it.
    std::string LoggedPath(const std::string& name) const { return mDir.File(name); }

    bool LoadText(XMLDataFile& record, const std::string& text, const std::string& name = "in.xml") {
        mDir.Write(name, text);
        return record.Load(Register(name));
    }
    bool LoadPath(XMLDataFile& record, const std::string& hostPath) {
        return record.Load(mFiles.RegisterPath(KvFileName(PlatGamePath(hostPath).c_str())));
    }
    // The file a save writes.
    std::string SaveText(XMLDataFile& record) {
        const std::string name = "out" + std::to_string(mSaves++) + ".xml";
        EXPECT_TRUE(record.Save(Register(name)));
        return mDir.Read(name);
    }

    static std::vector<uint8_t> Bytes(const XMLDataFile& record) {
        KvBinaryWriter out;
        record.Write(out);
        return out.Take();
    }
    // Reads the bytes into a new record; the reader must end exactly at the end.
    template <typename T> static void ReadBack(const std::vector<uint8_t>& bytes, T& record) {
        KvBinaryReader in(bytes.data(), bytes.size(), "test");
        record.Read(in);
        EXPECT_TRUE(in.Ok());
        EXPECT_TRUE(in.AtEnd());
    }

    // Root element, the elements, the end, as the writer lays them out.
    static std::string Document(const std::string& root, const std::string& body) {
        return "<" + root + ">\n" + body + "</" + root + ">\n";
    }

    TsLogCapture mLog;
    TsTempDir mDir;
    KvFileData mFiles;
    int mSaves = 0;
};
