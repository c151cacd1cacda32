#pragma once

#include <cstdint>
#include <ios>
#include <iosfwd>

#include "foundation/strings/string.h"

struct KvFileRecord;

// A file path in the game's form: drive up to the first ':', folder up to the last '\', file
// name after it, extension after the last '.' of the whole text; '\' is the only separator. Text
// built from parts is kept in lower case, so names compare byte for byte. Its virtual operations
// resolve and open the file through the file registry.
class KvFileName : public KvString {
public:
    KvFileName() = default;
    KvFileName(const char* text);
    explicit KvFileName(const KvString& text);
    // Copies keep the text as given and the attached record.
    KvFileName(const KvFileName& other);
    KvFileName& operator=(const KvFileName& other);
    ~KvFileName() override;

    KvString GetDrive() const;
    KvString GetDirectory() const;
    KvString GetFileName() const;
    KvString GetBaseName() const;
    KvString GetExtension() const;
    KvString GetPath() const { return KvString(*this); }

    // Setters with an empty argument change nothing. SetPath keeps the letter case.
    void SetPath(const KvString& path);
    void SetDrive(const KvString& drive);
    void SetDirectory(const KvString& folder);
    void SetFileName(const KvString& name);
    void SetFileNameKeepExt(const KvString& name) { SetFileName(name); }
    void SetExtension(const KvString& ext);

    // A folder search for the text finds something (a folder or a wildcard match counts).
    bool Exists() const;
    // Both exist and this one was last written strictly earlier.
    bool IsOlderThan(const KvString& other) const;

    virtual KvFileName& Find();
    virtual KvFileName& FindNamed(const KvString& name);
    virtual KvFileName& FindInDirectory();
    virtual KvFileName& FindInDirectoryNamed(const KvString& name, const KvString& folder);
    virtual bool FindFirst();
    virtual bool FindFirstIn(const KvString& pattern, const KvString& folder);
    virtual bool FindNext();
    virtual void FindClose();
    virtual std::istream* OpenInput(std::ios::openmode mode);
    virtual std::istream* OpenInputNamed(const KvString& name, std::ios::openmode mode);
    virtual std::istream* OpenInputBinary();
    virtual std::istream* OpenInputBinaryNamed(const KvString& name);
    virtual std::istream* OpenInputText();
    virtual std::istream* OpenInputTextNamed(const KvString& name);
    virtual std::ofstream* OpenOutput(std::ios::openmode mode);
    virtual std::ofstream* OpenOutputNamed(const KvString& name, std::ios::openmode mode);
    virtual std::ofstream* OpenOutputBinary();
    virtual std::ofstream* OpenOutputBinaryNamed(const KvString& name);
    virtual std::ofstream* OpenOutputText();
    virtual std::ofstream* OpenOutputTextNamed(const KvString& name);
    virtual void Close();
    virtual bool IsFound();
    virtual int32_t GetId();

    KvFileRecord* GetRecord() const { return mRecord; }

private:
    // Attaches the record of `name` unless one is attached already.
    void AttachRecord(const KvString& name);
    void SetLowered(const KvString& text);
    template <typename Stream, typename Open> Stream* OpenNamedVia(const KvString& name, Open open);

    KvFileRecord* mRecord = nullptr;
};
