// The system calls behind the file-system object, with failures as the
// platform's error numbers. Paths arrive as the caller's UTF-16 text.
#pragma once

#include "scripting/ScriptingCall.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace scripting {

// The path in the system's encoding (UTF-8).
std::string SystemPath(std::u16string_view path);

// The error number for a failed call's errno. A missing entry is "Path not
// found" when the folder that should hold `path` is missing too.
ErrorNumber ErrorForErrno(int error, const std::string& path);
[[noreturn]] void ThrowErrno(int error, const std::string& path);

// stat(2) following links; false when nothing is there.
bool StatPath(const std::string& path, struct stat& info);
bool IsFile(const std::string& path);   // a regular file (or a link to one)
bool IsFolder(const std::string& path);

// A file descriptor, closed once.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    ~FileHandle();
    int Get() const { return fd_; }
    int Release();
    // Closes now; the errno of a failed close, 0 when it succeeded.
    int Close();

private:
    int fd_ = -1;
};

// Reads everything from the descriptor's position on.
std::string ReadRest(int fd, const std::string& path);
// Writes all bytes (retrying short writes).
void WriteAll(int fd, std::string_view bytes, const std::string& path);

// The working folder, as UTF-16 text.
std::u16string WorkingFolder();

// The modification time of a stat result as a local-time automation date.
double LocalModificationDate(const struct stat& info);

} // namespace scripting
