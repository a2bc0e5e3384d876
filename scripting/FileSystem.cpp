/*
 * Implements the file-system object's members on top of the path-text and file-access helpers.
 * Each member runs its body through Call, which passes ScriptingCall this interface's IID and
 * source name. Path members only rework text. The existence, folder, copy, move and delete members
 * first turn the BSTR into a UTF-8 system path. The text-file members check their arguments and
 * then hand the work to a new TextStream.
 */
#include "scripting/FileSystem.h"

#include "platform/values/CodePage.h"
#include "scripting/FileAccess.h"
#include "scripting/FolderItems.h"
#include "scripting/PathText.h"
#include "scripting/TextStream.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace scripting {

namespace {

template <typename Body>
HRESULT Call(Body&& body) noexcept
{
    return ScriptingCall(IFileSystem::iid, "Scripting.FileSystemObject", std::forward<Body>(body));
}

std::u16string Text(BSTR text)
{
    // A null BSTR reads as empty text; the length comes from SysStringLen, so embedded null
    // characters are kept.
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

template <typename Transform>
HRESULT PathMember(BSTR path, BSTR* result, Transform&& transform)
{
    // The result is assigned only after transform and AllocatedText have both succeeded, so a
    // throw leaves no string in it.
    return Call([&] {
        ClearOut(result);
        *result = AllocatedText(transform(Text(path)));
    });
}

// The source of a copy or move: a file that exists.
std::string ExistingFile(BSTR source)
{
    std::string path = SystemPath(Text(source));
    // When the path is a folder the answer is FileNotFound directly; when nothing is there, ENOENT
    // lets ErrorForErrno choose FileNotFound or PathNotFound, depending on whether the parent
    // folder exists.
    if (!IsFile(path)) {
        struct stat info {};
        if (StatPath(path, info))
            throw ScriptingError(ErrorNumber::FileNotFound); // a folder is no file
        ThrowErrno(ENOENT, path);
    }
    return path;
}

// Where a copy or move of `source` lands: inside `destination` when that is a
// folder or ends with '/'.
std::string Destination(BSTR destination, const std::string& source)
{
    std::u16string target = Text(destination);
    if (target.empty())
        throw ScriptingError(ErrorNumber::InvalidCall);
    std::string path = SystemPath(target);
    // With source "/data/a.txt", a destination of "/backup/" or of the existing folder "/backup"
    // gives "/backup/a.txt". "/backup/" throws PathNotFound when /backup is not a folder, and
    // "/backup/b.txt" is used as it stands.
    if (target.back() == u'/' || IsFolder(path)) {
        if (!IsFolder(path))
            throw ScriptingError(ErrorNumber::PathNotFound);
        path = SystemPath(BuildPath(target, FileNameOf(Utf8ToWide(source))));
    }
    return path;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    // Device and inode numbers are compared, so two spellings of one path, or a link and its
    // target, count as the same file; the result is false when either is missing.
    return StatPath(a, first) && StatPath(b, second) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void Copy(const std::string& source, const std::string& destination, bool overwrite)
{
    std::error_code error;
    auto options = overwrite ? std::filesystem::copy_options::overwrite_existing : std::filesystem::copy_options::none;
    // copy_file reports through the error_code instead of throwing; a file_exists error maps to
    // EEXIST so the caller sees FileAlreadyExists.
    if (!std::filesystem::copy_file(source, destination, options, error) && error)
        ThrowErrno(error.value() == static_cast<int>(std::errc::file_exists) ? EEXIST : error.value(), destination);
}

TextCoding CodingOf(LONG format)
{
    // Formats 0 and -2 both choose ANSI and -1 chooses Unicode; any other value is an invalid
    // call.
    switch (format) {
    case 0:
    case -2: return TextCoding::Ansi;
    case -1: return TextCoding::Unicode;
    default: throw ScriptingError(ErrorNumber::InvalidCall);
    }
}

IoMode ModeOf(LONG iomode)
{
    // Only 1, 2 and 8 are accepted; any other mode is an invalid call.
    switch (iomode) {
    case 1: return IoMode::Reading;
    case 2: return IoMode::Writing;
    case 8: return IoMode::Appending;
    default: throw ScriptingError(ErrorNumber::InvalidCall);
    }
}

void RequirePath(const std::u16string& path)
{
    if (path.empty())
        throw ScriptingError(ErrorNumber::InvalidCall);
}

} // namespace

HRESULT FileSystem::BuildPath(BSTR path, BSTR name, BSTR* result)
{
    return Call([&] {
        ClearOut(result);
        *result = AllocatedText(scripting::BuildPath(Text(path), Text(name)));
    });
}

HRESULT FileSystem::GetParentFolderName(BSTR path, BSTR* result)
{
    return PathMember(path, result, [](const std::u16string& p) { return ParentFolderNameOf(p); });
}

HRESULT FileSystem::GetFileName(BSTR path, BSTR* result)
{
    return PathMember(path, result, [](const std::u16string& p) { return FileNameOf(p); });
}

HRESULT FileSystem::GetBaseName(BSTR path, BSTR* result)
{
    return PathMember(path, result, [](const std::u16string& p) { return BaseNameOf(p); });
}

HRESULT FileSystem::GetExtensionName(BSTR path, BSTR* result)
{
    return PathMember(path, result, [](const std::u16string& p) { return ExtensionNameOf(p); });
}

HRESULT FileSystem::GetAbsolutePathName(BSTR path, BSTR* result)
{
    // The working folder is read on every call, so a relative path resolves against the process's
    // current folder at that moment.
    return PathMember(path, result, [](const std::u16string& p) { return AbsolutePathOf(p, WorkingFolder()); });
}

HRESULT FileSystem::FileExists(BSTR path, VARIANT_BOOL* exists)
{
    // IsFile follows links, so a link to a regular file counts as a file and a folder does not.
    return Call([&] {
        ClearOut(exists);
        *exists = IsFile(SystemPath(Text(path))) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT FileSystem::FolderExists(BSTR path, VARIANT_BOOL* exists)
{
    return Call([&] {
        ClearOut(exists);
        *exists = IsFolder(SystemPath(Text(path))) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT FileSystem::GetFolder(BSTR path, IFolder** folder)
{
    return Call([&] {
        ClearOut(folder);
        std::u16string absolute = AbsolutePathOf(Text(path), WorkingFolder());
        // The empty check uses the raw argument, because AbsolutePathOf turns empty text into the
        // working folder.
        if (Text(path).empty() || !IsFolder(SystemPath(absolute)))
            throw ScriptingError(ErrorNumber::PathNotFound);
        *folder = NewFolder(std::move(absolute)).Detach();
    });
}

HRESULT FileSystem::DeleteFile(BSTR path, VARIANT_BOOL)
{
    return Call([&] {
        // Deleting a file needs write access to its folder, not to the file,
        // so there is no read-only attribute for `force` to override.
        std::string file = ExistingFile(path);
        // unlink's errno goes through ErrorForErrno, so a refused removal becomes
        // PermissionDenied.
        if (::unlink(file.c_str()) != 0)
            ThrowErrno(errno, file);
    });
}

HRESULT FileSystem::MoveFile(BSTR source, BSTR destination)
{
    return Call([&] {
        std::string from = ExistingFile(source);
        std::string to = Destination(destination, from);
        struct stat info {};
        // rename would silently replace an existing destination, so any entry already there is
        // refused first.
        if (StatPath(to, info))
            throw ScriptingError(ErrorNumber::FileAlreadyExists);
        if (::rename(from.c_str(), to.c_str()) == 0)
            return;
        // EXDEV means the two paths are on different file systems, where rename cannot work.
        if (errno != EXDEV)
            ThrowErrno(errno, to);
        // Another file system: copy, then remove the original.
        Copy(from, to, false);
        if (::unlink(from.c_str()) != 0) {
            // The errno is saved before the cleanup unlink can change it, and the copy is removed
            // so the file does not end up in both places.
            int error = errno;
            ::unlink(to.c_str());
            ThrowErrno(error, from);
        }
    });
}

HRESULT FileSystem::CopyFile(BSTR source, BSTR destination, VARIANT_BOOL overwrite)
{
    return Call([&] {
        std::string from = ExistingFile(source);
        std::string to = Destination(destination, from);
        // Copying a file onto itself, by any name, is refused as PermissionDenied.
        if (SameFile(from, to))
            throw ScriptingError(ErrorNumber::PermissionDenied);
        // A folder can still turn up here when the name built inside the destination folder is
        // itself a folder, e.g. copying a.txt into /d when /d/a.txt is a folder.
        if (IsFolder(to))
            throw ScriptingError(ErrorNumber::PermissionDenied);
        Copy(from, to, overwrite != VARIANT_FALSE);
    });
}

HRESULT FileSystem::CreateFolder(BSTR path, IFolder** folder)
{
    return Call([&] {
        ClearOut(folder);
        std::u16string absolute = AbsolutePathOf(Text(path), WorkingFolder());
        RequirePath(Text(path));
        std::string systemPath = SystemPath(absolute);
        // Only the last step is created, and mode 0777 is narrowed by the process umask. ENOENT
        // from a missing parent is passed on as ENOTDIR, so it maps straight to PathNotFound
        // without the parent check that ErrorForErrno does.
        if (::mkdir(systemPath.c_str(), 0777) != 0)
            ThrowErrno(errno == ENOENT ? ENOTDIR : errno, systemPath);
        *folder = NewFolder(std::move(absolute)).Detach();
    });
}

HRESULT FileSystem::CreateTextFile(BSTR path, VARIANT_BOOL overwrite, VARIANT_BOOL unicode, ITextStream** stream)
{
    return Call([&] {
        ClearOut(stream);
        RequirePath(Text(path));
        // The stream is detached to the caller only after Create returns; if Create throws, the
        // ComPtr releases the half-made object.
        ComPtr<TextStream> created = NewObject<TextStream>();
        created->Create(Text(path), overwrite != VARIANT_FALSE,
                        unicode != VARIANT_FALSE ? TextCoding::Unicode : TextCoding::Ansi);
        *stream = created.Detach();
    });
}

HRESULT FileSystem::OpenTextFile(BSTR path, LONG iomode, VARIANT_BOOL create, LONG format, ITextStream** stream)
{
    return Call([&] {
        ClearOut(stream);
        RequirePath(Text(path));
        // Mode and format are checked before a TextStream is made, so a bad value fails with
        // InvalidCall without touching the file system.
        IoMode mode = ModeOf(iomode);
        TextCoding coding = CodingOf(format);
        ComPtr<TextStream> opened = NewObject<TextStream>();
        opened->Open(Text(path), mode, create != VARIANT_FALSE, coding);
        *stream = opened.Detach();
    });
}

} // namespace scripting
