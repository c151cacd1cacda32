#pragma once

#include <cstdint>

class KvBinaryReader;
class KvBinaryWriter;
class KvObjectFactory;
class XMLDataFile;

// Registers the creators of every data record that streams with a class id.
void RegisterDataFileCreators(KvObjectFactory& factory);

// Reads one record written as its u16 class id and its body. The slot or message that reads it
// knows which class belongs there: any other id, an id without a creator, or a short body fails
// the reader, logs one line and gives null, so a stream can never swap in a record of another
// kind. On success the caller holds the one reference.
XMLDataFile* ReadDataRecord(KvBinaryReader& in, uint16_t expectedClassId, KvObjectFactory& factory);
// The class id, then the body.
void WriteDataRecord(const XMLDataFile& record, KvBinaryWriter& out);
