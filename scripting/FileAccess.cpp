/*
 * Wraps the POSIX calls that the file-system objects need, and turns their errno values into
 * scripting error numbers. Path texts become UTF-8 through SystemPath before any call. Failures go
 * through ErrorForErrno, and ThrowErrno raises the result as a ScriptingError. FileHandle owns one
 * descriptor, which ReadRest and WriteAll work on, and the stat helpers answer existence questions
 * without throwing.
 */
#include "scripting/FileAccess.h"

#include "platform/values/CodePage.h"
#include "platform/values/DateParts.h"

#include <cerrno>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace scripting {

std::string SystemPath(std::u16string_view path)
{
    return WideToUtf8(path);
}

ErrorNumber ErrorForErrno(int error, const std::string& path)
{
    switch (error) {
    case ENOENT: {
        // A missing entry is told apart by checking its folder part. For "/tmp/a/b.txt" it checks
        // "/tmp/a", giving FileNotFound when that folder exists and PathNotFound when it does not;
        // "b.txt" checks "." and "/b" checks "/".
        size_t slash = path.find_last_of('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        return IsFolder(folder) ? ErrorNumber::FileNotFound : ErrorNumber::PathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return ErrorNumber::PathNotFound;
    case EEXIST:
    case ENOTEMPTY:
        return ErrorNumber::FileAlreadyExists;
    case ENOMEM:
        return ErrorNumber::OutOfMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ErrorNumber::DiskFull;
    case EIO:
        return ErrorNumber::DeviceError;
    default: // EACCES, EPERM, EROFS, EISDIR, EBUSY, ETXTBSY and the rest
        return ErrorNumber::PermissionDenied;
    }
}

void ThrowErrno(int error, const std::string& path)
{
    throw ScriptingError(ErrorForErrno(error, path));
}

bool StatPath(const std::string& path, struct stat& info)
{
    // An empty path gives false without making a system call.
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool IsFile(const std::string& path)
{
    struct stat info {};
    return StatPath(path, info) && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        // The held descriptor is closed before the other's is taken, and the self check keeps a
        // self-move from closing the descriptor it would keep.
        Close();
        fd_ = other.Release();
    }
    return *this;
}

FileHandle::~FileHandle()
{
    Close();
}

int FileHandle::Release()
{
    int fd = fd_;
    fd_ = -1;
    return fd;
}

int FileHandle::Close()
{
    if (fd_ < 0)
        return 0;
    // Releasing first sets fd_ to -1, so a second Close or the destructor never closes the same
    // number again.
    int fd = Release();
    // Linux releases the descriptor even when close reports an error: no retry.
    return ::close(fd) == 0 ? 0 : errno;
}

std::string ReadRest(int fd, const std::string& path)
{
    std::string bytes;
    // Reads in 64 KiB chunks on the stack; the result grows until read reports end of file by
    // returning 0.
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            // A read interrupted by a signal is retried; any other failure throws with the path's
            // error number.
            if (errno == EINTR)
                continue;
            ThrowErrno(errno, path);
        }
        if (got == 0)
            return bytes;
        bytes.append(chunk, static_cast<size_t>(got));
    }
}

void WriteAll(int fd, std::string_view bytes, const std::string& path)
{
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno, path);
        }
        // A short write drops only the bytes already written, so the loop sends the rest.
        bytes.remove_prefix(static_cast<size_t>(put));
    }
}

std::u16string WorkingFolder()
{
    // getcwd with a null buffer and size 0 allocates a buffer of the needed size, which the
    // unique_ptr frees with free.
    std::unique_ptr<char, decltype(&::free)> folder(::getcwd(nullptr, 0), &::free);
    if (!folder)
        ThrowErrno(errno, ".");
    return Utf8ToWide(folder.get());
}

double LocalModificationDate(const struct stat& info)
{
    std::tm local{};
    time_t seconds = info.st_mtim.tv_sec;
    double date = 0;
    // struct tm counts years from 1900 and months from 0, so both are shifted before the date is
    // built; a failed conversion yields 0.
    if (!::localtime_r(&seconds, &local) ||
        !PartsToDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec, date))
        return 0;
    return date;
}

} // namespace scripting
