/*
 * Turns an upload argument into a series of file paths and reads each file as lines.
 * UploadFileList keeps the argument text and a cursor. With no blank, the whole text is the one
 * path; otherwise the text before the first blank becomes a directory prefix, and Next joins each
 * later blank-separated word to it. UploadLineReader opens one path as a stdio stream and hands
 * back lines until the end or a read error, which it remembers.
 */
#include "omrcontrol/UploadFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

UploadFileList::UploadFileList(std::string argument) : text_(std::move(argument))
{
    // Example: "dir a b" gives directory "dir/" and position 3, so Next yields "dir/a", "dir/b",
    // then nullopt.
    size_t blank = text_.find(' ');
    if (blank == std::string::npos) {
        single_ = true;
        return;
    }
    directory_ = text_.substr(0, blank);
    // Joined with "/"; a directory written with a trailing "\" keeps working.
    if (!directory_.empty() && (directory_.back() == '\\' || directory_.back() == '/'))
        directory_.pop_back();
    directory_ += '/';
    position_ = blank;
}

std::optional<std::string> UploadFileList::Next()
{
    if (single_) {
        if (started_)
            return std::nullopt;
        started_ = true;
        return text_;
    }
    started_ = true;
    // A trailing blank leaves one more empty word, so "dir a " ends with "dir/".
    if (position_ >= text_.size())
        return std::nullopt;
    size_t start = position_ + 1; // past the blank
    size_t end = text_.find(' ', start);
    if (end == std::string::npos)
        end = text_.size();
    position_ = end;
    return directory_ + text_.substr(start, end - start);
}

bool UploadLineReader::Open(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Directories and devices are refused before fdopen. Once fdopen succeeds, the stream owns the
    // descriptor.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    file_.reset(::fdopen(fd, "r"));
    if (!file_) {
        ::close(fd);
        return false;
    }
    return true;
}

std::optional<std::string> UploadLineReader::ReadLine()
{
    if (!file_ || failed_)
        return std::nullopt;
    std::string line;
    int c;
    while ((c = std::fgetc(file_.get())) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    if (std::ferror(file_.get())) {
        failed_ = true;
        return std::nullopt;
    }
    // A last line without LF is still returned, and an empty line returns "".
    if (c == EOF && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool UploadLineReader::AtEnd() const
{
    if (!file_ || failed_)
        return true;
    // Peeks one byte and pushes it back.
    int c = std::fgetc(file_.get());
    if (c == EOF)
        return true;
    std::ungetc(c, file_.get());
    return false;
}
