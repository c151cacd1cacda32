#pragma once

#include <string>

class KvObject;

// The value an object read from a stream holds, as text: its class id and written body, except
// that a KvStr shows its text, and a message its id, time, recipients and parameters. A KvStr
// read into a pooled record keeps the larger buffer the record had, and its stored form carries
// the buffer's capacity, so the same text can be written with more slack: round trips through
// pooled values compare these descriptions, not the bytes.
std::string FzDescribeValue(const KvObject* object);
