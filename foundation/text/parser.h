#pragma once

// The text parsers' namespace for their shared failure: a word they need is missing.
class KvParser {
public:
    // Carries nothing; the thrower has logged what went wrong.
    class ReadException {
    public:
        virtual ~ReadException() = default;
    };
};
