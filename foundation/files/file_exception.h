#pragma once

// Thrown by value when a file cannot be loaded. It carries nothing: the thrower has already
// logged what failed.
class KvFileException {
public:
    virtual ~KvFileException() = default;
};
