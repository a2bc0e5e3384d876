// Scripting.FileSystemObject: text files, folders and path texts.
#pragma once

#include "platform/com/ComObject.h"
#include "typelib/TsScripting.h"

namespace scripting {

class FileSystem final : public DispatchObject<FileSystem, IFileSystem> {
public:
    static const CoClassDescription& CoClass() { return FileSystemObject_CoClass; }

    HRESULT BuildPath(BSTR path, BSTR name, BSTR* result) override;
    HRESULT GetParentFolderName(BSTR path, BSTR* result) override;
    HRESULT GetFileName(BSTR path, BSTR* result) override;
    HRESULT GetBaseName(BSTR path, BSTR* result) override;
    HRESULT GetExtensionName(BSTR path, BSTR* result) override;
    HRESULT GetAbsolutePathName(BSTR path, BSTR* result) override;
    HRESULT FileExists(BSTR path, VARIANT_BOOL* exists) override;
    HRESULT FolderExists(BSTR path, VARIANT_BOOL* exists) override;
    HRESULT GetFolder(BSTR path, IFolder** folder) override;
    HRESULT DeleteFile(BSTR path, VARIANT_BOOL force) override;
    // Into a folder when the destination is one (or ends with '/').
    HRESULT MoveFile(BSTR source, BSTR destination) override;
    HRESULT CopyFile(BSTR source, BSTR destination, VARIANT_BOOL overwrite) override;
    HRESULT CreateFolder(BSTR path, IFolder** folder) override;
    HRESULT CreateTextFile(BSTR path, VARIANT_BOOL overwrite, VARIANT_BOOL unicode, ITextStream** stream) override;
    // iomode 1 reading, 2 writing, 8 appending; format 0 ANSI, -1 Unicode, -2 the default (ANSI).
    HRESULT OpenTextFile(BSTR path, LONG iomode, VARIANT_BOOL create, LONG format, ITextStream** stream) override;
};

} // namespace scripting
