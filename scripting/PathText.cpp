/*
 * Splits and joins path texts purely as strings, without asking the file system. The name and
 * parent functions ignore trailing separators through WithoutTrailingSlashes. BuildPath joins with
 * at most one separator at the seam. AbsolutePathOf resolves "." and ".." by text alone, so links
 * in the path are not followed.
 */
#include "scripting/PathText.h"

#include <vector>

namespace scripting {

namespace {

// The path without trailing separators; the root stays "/".
std::u16string_view WithoutTrailingSlashes(std::u16string_view path)
{
    // For example, "a//" gives "a", "///" gives "/", and "" stays "".
    size_t end = path.find_last_not_of(u'/');
    if (end == std::u16string_view::npos)
        return path.empty() ? path : path.substr(0, 1);
    return path.substr(0, end + 1);
}

} // namespace

std::u16string FileNameOf(std::u16string_view path)
{
    std::u16string_view trimmed = WithoutTrailingSlashes(path);
    if (trimmed == u"/")
        return {};
    size_t slash = trimmed.rfind(u'/');
    // For "/a/b/" the trimmed text is "/a/b" and the name is "b"; a text with no '/' is its own
    // name.
    return std::u16string(slash == std::u16string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::u16string BaseNameOf(std::u16string_view path)
{
    std::u16string name = FileNameOf(path);
    // The last dot splits the name, so "x.tar.gz" gives the base "x.tar" and the extension "gz";
    // ".profile" gives an empty base name.
    size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

std::u16string ExtensionNameOf(std::u16string_view path)
{
    std::u16string name = FileNameOf(path);
    size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
}

std::u16string ParentFolderNameOf(std::u16string_view path)
{
    std::u16string_view trimmed = WithoutTrailingSlashes(path);
    size_t slash = trimmed.rfind(u'/');
    if (trimmed == u"/" || slash == std::u16string_view::npos)
        return {};
    // The parent's own trailing slashes are dropped too: "/a//b" cuts at index 3 to "/a/" and then
    // to "/a"; "/b" leaves an empty parent, which becomes "/".
    std::u16string_view parent = WithoutTrailingSlashes(trimmed.substr(0, slash));
    return std::u16string(parent.empty() ? u"/" : parent);
}

std::u16string BuildPath(std::u16string_view path, std::u16string_view name)
{
    std::u16string built(path);
    if (path.empty() || name.empty())
        return built.append(name);
    // Only one separator is dropped when both sides have one, so "a/" with "/b" gives "a/b" but
    // "a//" with "/b" gives "a//b"; an empty side just concatenates.
    bool pathEnds = path.back() == u'/';
    bool nameStarts = name.front() == u'/';
    if (pathEnds && nameStarts)
        name.remove_prefix(1);
    else if (!pathEnds && !nameStarts)
        built.push_back(u'/');
    return built.append(name);
}

std::u16string AbsolutePathOf(std::u16string_view path, std::u16string_view workingFolder)
{
    std::u16string full;
    if (path.empty() || path.front() != u'/')
        full.append(workingFolder).push_back(u'/');
    full.append(path);

    std::vector<std::u16string_view> steps;
    std::u16string_view rest(full);
    while (!rest.empty()) {
        size_t slash = rest.find(u'/');
        std::u16string_view step = rest.substr(0, slash);
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
        if (step.empty() || step == u".")
            continue;
        // A ".." above the root is ignored, so with working folder "/home", "../../x" gives "/x".
        if (step == u"..") {
            if (!steps.empty())
                steps.pop_back();
            continue;
        }
        steps.push_back(step);
    }
    std::u16string absolute;
    for (std::u16string_view step : steps)
        absolute.append(u"/").append(step);
    return absolute.empty() ? u"/" : absolute;
}

} // namespace scripting
