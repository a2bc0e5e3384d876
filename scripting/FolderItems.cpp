/*
 * Backs the Folder, FileCollection and File objects that GetFolder and Files hand out. A Folder
 * holds only its path. Asking for Files lists the folder once, sorts the paths, and binds them to
 * a FileCollection, whose enumerator makes a fresh File for each path. A File reads its size and
 * date by stat at the moment each is asked for, so these follow later changes while the
 * collection's list does not.
 */
#include "scripting/FolderItems.h"

#include "platform/values/CodePage.h"
#include "scripting/FileAccess.h"
#include "scripting/PathText.h"
#include "scripting/VariantEnumerator.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <memory>

namespace scripting {

namespace {

const CoClassDescription FileClass = {
    "File", MakeGuid("{ABC15ABA-DB29-4C30-99FD-B16D8BD54E02}"), nullptr, nullptr, nullptr, &IFile_Interface, nullptr};
const CoClassDescription FileCollectionClass = {
    "Files", MakeGuid("{ABCD18B0-96FD-4EBC-9A87-E70AA05A34E2}"), nullptr, nullptr, nullptr,
    &IFileCollection_Interface, nullptr};
const CoClassDescription FolderClass = {
    "Folder", MakeGuid("{45AA5586-C711-42D9-B593-4E52E790C23D}"), nullptr, nullptr, nullptr, &IFolder_Interface,
    nullptr};

template <typename Body>
HRESULT FileCall(Body&& body) noexcept
{
    return ScriptingCall(IFile::iid, "Scripting.File", std::forward<Body>(body));
}

// FolderCall takes the IID because Folder and FileCollection report under the same source name but
// through different interfaces.
template <typename Body>
HRESULT FolderCall(REFIID iid, Body&& body) noexcept
{
    return ScriptingCall(iid, "Scripting.Folder", std::forward<Body>(body));
}

// Unlike StatPath, a failure here throws the mapped error, so a file removed since the listing
// reports FileNotFound or PathNotFound.
struct stat StatFile(const std::u16string& path)
{
    std::string systemPath = SystemPath(path);
    struct stat info {};
    if (::stat(systemPath.c_str(), &info) != 0)
        ThrowErrno(errno, systemPath);
    return info;
}

// The names of the regular files in a folder (links to files too), sorted.
std::vector<std::u16string> FileNamesIn(const std::u16string& folder)
{
    std::string systemFolder = SystemPath(folder);
    struct CloseListing {
        void operator()(DIR* listing) const { ::closedir(listing); }
    };
    std::unique_ptr<DIR, CloseListing> listing(::opendir(systemFolder.c_str()));
    if (!listing)
        ThrowErrno(errno, systemFolder);
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, so errno is cleared before each call
    // and checked after the loop to tell the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        std::string name = entry->d_name;
        // Each entry is checked with stat, so links to regular files are kept, while folders,
        // broken links and other kinds of entry are left out.
        if (name != "." && name != ".." && IsFile(systemFolder + "/" + name))
            names.push_back(std::move(name));
        errno = 0;
    }
    if (errno != 0)
        ThrowErrno(errno, systemFolder);
    // Sorting the UTF-8 bytes gives byte order, not a case-folded or locale order.
    std::sort(names.begin(), names.end());
    std::vector<std::u16string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names)
        paths.push_back(BuildPath(folder, Utf8ToWide(name)));
    return paths;
}

} // namespace

const CoClassDescription& File::CoClass() { return FileClass; }
const CoClassDescription& FileCollection::CoClass() { return FileCollectionClass; }
const CoClassDescription& Folder::CoClass() { return FolderClass; }

HRESULT File::get_Path(BSTR* path)
{
    return FileCall([&] {
        ClearOut(path);
        *path = AllocatedText(path_);
    });
}

HRESULT File::get_Name(BSTR* name)
{
    return FileCall([&] {
        ClearOut(name);
        *name = AllocatedText(FileNameOf(path_));
    });
}

HRESULT File::get_Size(VARIANT* size)
{
    return FileCall([&] {
        ClearOut(size);
        struct stat info = StatFile(path_);
        // Up to INT32_MAX the size is a Long; a 3 GiB file of 3221225472 bytes comes back as the
        // Double 3221225472.
        if (info.st_size <= INT32_MAX) {
            size->vt = VT_I4;
            size->lVal = static_cast<LONG>(info.st_size);
        } else {
            size->vt = VT_R8;
            size->dblVal = static_cast<double>(info.st_size);
        }
    });
}

HRESULT File::get_DateLastModified(VARIANT* date)
{
    return FileCall([&] {
        ClearOut(date);
        struct stat info = StatFile(path_);
        date->vt = VT_DATE;
        date->date = LocalModificationDate(info);
    });
}

HRESULT FileCollection::get_Count(LONG* count)
{
    return FolderCall(IFileCollection::iid, [&] {
        ClearOut(count);
        *count = static_cast<LONG>(paths_.size());
    });
}

HRESULT FileCollection::get__NewEnum(IUnknown** enumerator)
{
    return FolderCall(IFileCollection::iid, [&] {
        ClearOut(enumerator);
        std::vector<Variant> files;
        files.reserve(paths_.size());
        // Each enumeration makes new File objects from the stored paths; the list itself stays as
        // it was when Files was called.
        for (const std::u16string& path : paths_) {
            ComPtr<File> file = NewObject<File>();
            file->Bind(path);
            files.push_back(Variant::FromDispatch(static_cast<IFile*>(file.Get())));
        }
        *enumerator = NewVariantEnumerator(std::move(files));
    });
}

HRESULT Folder::get_Path(BSTR* path)
{
    return FolderCall(IFolder::iid, [&] {
        ClearOut(path);
        *path = AllocatedText(path_);
    });
}

HRESULT Folder::get_Name(BSTR* name)
{
    return FolderCall(IFolder::iid, [&] {
        ClearOut(name);
        *name = AllocatedText(FileNameOf(path_));
    });
}

HRESULT Folder::get_Files(IFileCollection** files)
{
    return FolderCall(IFolder::iid, [&] {
        ClearOut(files);
        ComPtr<FileCollection> collection = NewObject<FileCollection>();
        collection->Bind(FileNamesIn(path_));
        *files = collection.Detach();
    });
}

ComPtr<IFolder> NewFolder(std::u16string path)
{
    ComPtr<Folder> folder = NewObject<Folder>();
    folder->Bind(std::move(path));
    // No check is made here that the path names a folder; GetFolder checks it and CreateFolder has
    // just made it.
    return ComPtr<IFolder>(folder.Get());
}

} // namespace scripting
