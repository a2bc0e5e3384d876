// Path texts as the file-system object takes them apart and puts them
// together: '/' is the only separator, a backslash is part of a name.
#pragma once

#include <string>
#include <string_view>

namespace scripting {

std::u16string FileNameOf(std::u16string_view path);         // "" for the root
std::u16string BaseNameOf(std::u16string_view path);         // the name without its last extension
std::u16string ExtensionNameOf(std::u16string_view path);    // after the name's last '.', or ""
std::u16string ParentFolderNameOf(std::u16string_view path); // "" when the path names no parent
std::u16string BuildPath(std::u16string_view path, std::u16string_view name);
// Absolute and without "." and ".." steps, relative paths taken from
// `workingFolder`; no trailing '/' except for the root.
std::u16string AbsolutePathOf(std::u16string_view path, std::u16string_view workingFolder);

} // namespace scripting
