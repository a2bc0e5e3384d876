// What GetFolder hands out: a folder, the collection of its files (in name
// order, as they were when Files was asked for) and each file.
#pragma once

#include "platform/com/ComObject.h"
#include "typelib/TsScripting.h"

#include <string>
#include <vector>

namespace scripting {

// A file by its absolute path; Size and DateLastModified are read when asked.
class File final : public DispatchObject<File, IFile> {
public:
    static const CoClassDescription& CoClass();
    void Bind(std::u16string path) { path_ = std::move(path); }

    HRESULT get_Path(BSTR* path) override;
    HRESULT get_Name(BSTR* name) override;
    HRESULT get_Size(VARIANT* size) override; // a Long, or a Double past its range
    HRESULT get_DateLastModified(VARIANT* date) override;

private:
    std::u16string path_;
};

class FileCollection final : public DispatchObject<FileCollection, IFileCollection> {
public:
    static const CoClassDescription& CoClass();
    void Bind(std::vector<std::u16string> paths) { paths_ = std::move(paths); }

    HRESULT get_Count(LONG* count) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;

private:
    std::vector<std::u16string> paths_;
};

class Folder final : public DispatchObject<Folder, IFolder> {
public:
    static const CoClassDescription& CoClass();
    void Bind(std::u16string path) { path_ = std::move(path); }

    HRESULT get_Path(BSTR* path) override;
    HRESULT get_Name(BSTR* name) override;
    HRESULT get_Files(IFileCollection** files) override;

private:
    std::u16string path_;
};

// A Folder object for an absolute path (which must name a folder).
ComPtr<IFolder> NewFolder(std::u16string path);

} // namespace scripting
