// The files of one upload: UploadFileList parses the argument ("FILE", or
// "DIRECTORY NAME NAME..."), UploadLineReader reads one file's lines.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

class UploadFileList {
public:
    explicit UploadFileList(std::string argument);
    // The first file, then each next one; nullopt when the list is done.
    // A blank after a blank names the bare directory (which then fails).
    std::optional<std::string> Next();

private:
    std::string text_;
    size_t position_ = 0;
    std::string directory_; // with its separator; empty for a single file
    bool single_ = false;
    bool started_ = false;
};

class UploadLineReader {
public:
    // Opens a regular file; a directory, a missing or unreadable file fails.
    bool Open(const std::string& path);
    // The next line without its line end (LF or CR LF), whatever its length;
    // nullopt at the end, or on a read error (Failed() tells which).
    std::optional<std::string> ReadLine();
    bool AtEnd() const;
    bool Failed() const { return failed_; }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    bool failed_ = false;
};
