/*
 * Exercises the file-backed registry end to end: each test builds a TestRegistry, changes keys and
 * values through Registry::Update with an Edit callback, then checks the look-ups (GetString,
 * KeyExists, SubKeys) and the exact text left in the export-format file. One Update applies all of
 * its edits or none of them. It returns E_INVALIDARG for an unusable edit, REGDB_E_READREGDB when
 * the existing file does not parse, and REGDB_E_WRITEREGDB when the file, its folder or its lock
 * cannot be written. Several tests repoint the registry through environment variables before
 * calling, so later calls use the new path. The last tests run writers in threads, forked children
 * and helper processes against one lock file.
 */
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRegistry.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using tstest::TestRegistry;

namespace {

// Header written as the first line of the file; hand-written test files put it first so they
// parse.
const char* const kHeader = "Windows Registry Editor Version 5.00\n";

// Wraps one SetString in its own Update call and returns that call's HRESULT, so each use is a
// separate update of the file.
HRESULT SetString(std::string key, std::string name, std::string value)
{
    return Registry::Update([&](Registry::Edit& e) { e.SetString(key, name, value); });
}

// Returns plain file names sorted, so a comparison with an expected vector does not depend on
// directory order; used to show nothing but the registry file and its lock remains in the folder.
std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Only deeper keys are set, yet each intermediate key below a root, such as CLSID and {X}, gets
// its own empty section, and parents come before children.
TEST(RegistryTest, WritesTheExportFormat)
{
    TestRegistry reg;
    ASSERT_EQ(Registry::Update([](Registry::Edit& e) {
                  e.SetString(R"(HKEY_CLASSES_ROOT\CLSID\{X}\InprocServer32)", "", "/opt/lib/libA.so");
                  e.SetString(R"(HKEY_CLASSES_ROOT\CLSID\{X}\InprocServer32)", "ThreadingModel", "Both");
                  e.CreateKey(R"(HKEY_CLASSES_ROOT\CLSID\{X}\Programmable)");
                  e.SetDword(R"(HKEY_LOCAL_MACHINE\SOFTWARE\Tessaly)", "Count", 0x1f);
              }),
              S_OK);
    // Roots get no section of their own; the default value is written as @, a dword as eight
    // lowercase hex digits (0x1f becomes 0000001f), and each section ends with a blank line.
    EXPECT_EQ(TestRegistry::Read(reg.UserFile()), std::string(kHeader) + "\n"
                                                                         "[HKEY_CLASSES_ROOT\\CLSID]\n\n"
                                                                         "[HKEY_CLASSES_ROOT\\CLSID\\{X}]\n\n"
                                                                         "[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\n"
                                                                         "@=\"/opt/lib/libA.so\"\n"
                                                                         "\"ThreadingModel\"=\"Both\"\n\n"
                                                                         "[HKEY_CLASSES_ROOT\\CLSID\\{X}\\Programmable]\n\n"
                                                                         "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
                                                                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tessaly]\n"
                                                                         "\"Count\"=dword:0000001f\n\n");
}

TEST(RegistryTest, OddCharactersSurviveAWriteAndAFreshParse)
{
    // Each case stresses a different escape: backslashes and quotes, CR and LF, brackets and
    // semicolons that look like syntax, multi-byte UTF-8, empty and padded values, a value
    // literally named @ that is distinct from the default value named by the empty string, and
    // names that themselves need escaping.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"(C:\Program Files\"quoted"\)"},
        {"line breaks", "one\ntwo\r\nthree\r"},
        {"tab and brackets", "\t[not a key]\t= ;not a comment"},
        {"utf-8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93"},
        {"empty", ""},
        {"trailing blanks", "  padded  "},
        {"@", "a value named @ is not the default"},
        {R"(name with \ and ")", R"(\\server\share)"},
        {"=;[", "\\n is not a line break"},
    };
    TestRegistry reg;
    // The key path itself holds brackets and spaces, which must not end the section header when
    // written or read.
    const std::string key = R"(HKEY_CURRENT_USER\Odd ]Key[\sub key)";
    ASSERT_EQ(Registry::Update([&](Registry::Edit& e) {
                  for (const auto& [name, value] : cases)
                      e.SetString(key, name, value);
              }),
              S_OK);

    // The same text under a new file name forces a parse of what was written.
    const std::string copy = (reg.Folder() / "copy.reg").string();
    TestRegistry::Write(copy, TestRegistry::Read(reg.UserFile()));
    // Repointing the registry path variable at the copy makes the following look-ups read the copy
    // rather than the file the update just wrote.
    setenv("TESSALY_REGISTRY", copy.c_str(), 1);
    // FileProblem returns nullopt when the file parses; otherwise a message that starts with the
    // offending line.
    EXPECT_EQ(Registry::FileProblem(copy), std::nullopt);
    for (const auto& [name, value] : cases)
        EXPECT_EQ(Registry::GetString(key, name), value) << "value " << name;
    // The parent key was created only implicitly, and SubKeys lists just the child's own name.
    EXPECT_EQ(Registry::SubKeys(R"(HKEY_CURRENT_USER\Odd ]Key[)"), std::vector<std::string>{"sub key"});

    // An update that changes nothing leaves the file as it was, byte for byte.
    const std::string before = TestRegistry::Read(copy);
    // Sets "empty" to the empty string it already holds.
    ASSERT_EQ(SetString(key, "empty", ""), S_OK);
    EXPECT_EQ(TestRegistry::Read(copy), before);
}

TEST(RegistryTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling)
{
    TestRegistry reg;
    ASSERT_EQ(SetString(R"(HKEY_CLASSES_ROOT\MyApp.Thing\CLSID)", "Name", "1"), S_OK);
    // Same key and name in another case: this replaces the value of the existing entry instead of
    // adding a second key.
    ASSERT_EQ(SetString(R"(hkey_classes_root\MYAPP.THING\clsid)", "NAME", "2"), S_OK);

    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\myapp.thing\Clsid)", "name"), "2");
    EXPECT_TRUE(Registry::KeyExists(R"(Hkey_Classes_Root\MYAPP.thing)"));
    // SubKeys reports the spelling from the first write, CLSID, not the later clsid.
    EXPECT_EQ(Registry::SubKeys(R"(HKEY_CLASSES_ROOT\myapp.thing)"), std::vector<std::string>{"CLSID"});
    const std::string text = TestRegistry::Read(reg.UserFile());
    // The file keeps the first spellings of key and value name, now holding the second value.
    EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\MyApp.Thing\\CLSID]\n\"Name\"=\"2\"\n"), std::string::npos) << text;

    // DeleteTree also matches without case and removes the key together with its children.
    ASSERT_EQ(Registry::Update([](Registry::Edit& e) { e.DeleteTree(R"(HKEY_CLASSES_ROOT\MYAPP.thing)"); }), S_OK);
    EXPECT_FALSE(Registry::KeyExists(R"(HKEY_CLASSES_ROOT\MyApp.Thing)"));
}

TEST(RegistryTest, EditsBeyondSettingValues)
{
    TestRegistry reg;
    const std::string key = R"(HKEY_CLASSES_ROOT\TypeLib\{L})";
    ASSERT_EQ(Registry::Update([&](Registry::Edit& e) {
                  // Creates the whole 1.0\0\win32 chain implicitly.
                  e.SetString(key + R"(\1.0\0\win32)", "", "/a.so");
                  e.SetString(key + R"(\2.0)", "", "two");
                  e.SetString(key + R"(\2.0)", "Gone", "x");
                  e.SetDword(key + R"(\2.0)", "Number", 7);
              }),
              S_OK);
    ASSERT_EQ(Registry::Update([&](Registry::Edit& e) {
                  // Value names match without case, so "gone" deletes the value written as "Gone".
                  e.DeleteValue(key + R"(\2.0)", "gone");
                  // Deleting a value under a key that does not exist is not an error; the update
                  // still succeeds.
                  e.DeleteValue(key + R"(\9.9)", "missing is fine");
                  e.DeleteTree(key + R"(\1.0)");
                  e.DeleteKeyIfEmpty(key); // still holds 2.0
              }),
              S_OK);
    // Only 2.0 is left under the key, because DeleteTree removed 1.0 with its children.
    EXPECT_EQ(Registry::SubKeys(key), std::vector<std::string>{"2.0"});
    EXPECT_EQ(Registry::GetString(key + R"(\2.0)", "Gone"), std::nullopt);
    EXPECT_EQ(Registry::GetString(key + R"(\2.0)", "Number"), std::nullopt) << "a dword is not a string";

    ASSERT_EQ(Registry::Update([&](Registry::Edit& e) {
                  e.DeleteTree(key + R"(\2.0)");
                  // With 2.0 removed earlier in the same update, the key is now empty, so
                  // DeleteKeyIfEmpty removes it; edits see the ones before them.
                  e.DeleteKeyIfEmpty(key);
              }),
              S_OK);
    EXPECT_FALSE(Registry::KeyExists(key));
    // The parent TypeLib stays though it now has no children: only the named key is removed.
    EXPECT_TRUE(Registry::KeyExists(R"(HKEY_CLASSES_ROOT\TypeLib)"));
}

TEST(RegistryTest, AnUnusableEditSpoilsTheWholeUpdate)
{
    TestRegistry reg;
    ASSERT_EQ(SetString(R"(HKEY_CLASSES_ROOT\Keep)", "", "kept"), S_OK);
    const std::string before = TestRegistry::Read(reg.UserFile());
    // Each case holds one unusable edit: an unknown root, an empty path segment, a trailing
    // backslash, an empty key, a line break in the key, and a zero byte inside the value.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(HKEY_NOWHERE\Key)", "x"},
        {R"(HKEY_CLASSES_ROOT\\Key)", "x"},
        {R"(HKEY_CLASSES_ROOT\Key\)", "x"},
        {"", "x"},
        {"HKEY_CLASSES_ROOT\\Line\nBreak", "x"},
        {R"(HKEY_CLASSES_ROOT\Key)", std::string("zero\0byte", 9)},
    };
    // The valid edit to Keep comes first in every update, so a failure must also discard edits
    // already made earlier in the same update.
    for (const auto& [key, value] : cases) {
        HRESULT hr = Registry::Update([&](Registry::Edit& e) {
            e.SetString(R"(HKEY_CLASSES_ROOT\Keep)", "", "changed");
            e.SetString(key, "", value);
        });
        EXPECT_EQ(hr, E_INVALIDARG) << key;
    }
    // After the six refused updates, both the file text and the stored value are unchanged.
    EXPECT_EQ(TestRegistry::Read(reg.UserFile()), before);
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\Keep)"), "kept");
}

TEST(RegistryTest, ReadsHandWrittenFiles)
{
    TestRegistry reg;
    // Covers the reader's leniencies: three leading bytes before the header, CRLF line ends,
    // comment and blank lines, blanks around a section header and around =, an upper-case DWORD, a
    // [-key] section that deletes a key with its children, a section repeated in another case that
    // merges into the first, and "name"=- deleting a value.
    TestRegistry::Write(reg.UserFile(), "\xEF\xBB\xBF\r\n"
                                        "Windows Registry Editor Version 5.00\r\n"
                                        "; a comment\r\n"
                                        "\r\n"
                                        "  [HKEY_CLASSES_ROOT\\A\\B]  \r\n"
                                        "@ = \"default\"\r\n"
                                        "\"Dword\"=DWORD:FF\r\n"
                                        "\"Removed\"=\"x\"\r\n"
                                        "[HKEY_CLASSES_ROOT\\Gone\\Child]\r\n"
                                        "@=\"x\"\r\n"
                                        "[-HKEY_CLASSES_ROOT\\Gone]\r\n"
                                        "[hkey_classes_root\\a\\b]\r\n"
                                        "\"Removed\"=-\r\n"
                                        "\"Second\"=\"merged\"\r\n");
    EXPECT_EQ(Registry::FileProblem(reg.UserFile()), std::nullopt);
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\A\B)"), "default");
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\A\B)", "Second"), "merged");
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\A\B)", "Removed"), std::nullopt);
    EXPECT_TRUE(Registry::KeyExists(R"(HKEY_CLASSES_ROOT\A)")) << "a parent key exists with its child";
    // Deleting Gone also removed the child section read before it.
    EXPECT_FALSE(Registry::KeyExists(R"(HKEY_CLASSES_ROOT\Gone)"));

    // The update rewrites the file in its own form, so the dword read earlier is written back with
    // a lowercase type and eight digits (FF becomes 000000ff).
    ASSERT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A\B)", "Third", "added"), S_OK);
    // GetString finds string values only, not the dword under that name.
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\A\B)", "Dword"), std::nullopt);
    const std::string text = TestRegistry::Read(reg.UserFile());
    EXPECT_NE(text.find("\"Dword\"=dword:000000ff\n"), std::string::npos) << text;

    // A file with no text at all, not even the header, reads as an empty registry and can be
    // updated.
    TestRegistry::Write(reg.UserFile(), "");
    EXPECT_EQ(Registry::FileProblem(reg.UserFile()), std::nullopt) << "an empty file is an empty registry";
    EXPECT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A)", "", "x"), S_OK);
}

TEST(RegistryTest, MalformedFilesAreNeitherReadNorRewritten)
{
    const std::string header = "Windows Registry Editor Version 5.00\n";
    const std::string good = "[HKEY_CLASSES_ROOT\\Good]\n@=\"seen?\"\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"REGEDIT4\n" + good, "line 1"},
        {header + "@=\"before any key\"\n" + good, "line 2"},
        {header + good + "\"open\"=\"no end\n", "line 4"},
        {header + good + "\"escape\"=\"\\q\"\n", "line 4"},
        {header + good + "\"binary\"=hex:01,02\n", "line 4"},
        {header + good + "\"big\"=dword:123456789\n", "line 4"},
        {header + good + "\"text after\"=\"a\" b\n", "line 4"},
        {header + good + "[HKEY_CLASSES_ROOT\\No end\n", "line 4"},
        {header + good + "[HKEY_SOMEWHERE\\Key]\n", "line 4"},
        {header + good + "[HKEY_CLASSES_ROOT\\\\Empty]\n", "line 4"},
        {header + good + "just words\n", "line 4"},
        {header + good + std::string("\"zero\"=\"a\0b\"\n", 13), "line 4"},
        {header + good + "[-HKEY_CLASSES_ROOT\\Good]\n\"x\"=\"under a deleted key\"\n", "line 5"},
    };
    for (const auto& [text, where] : cases) {
        TestRegistry reg;
        TestRegistry::Write(reg.UserFile(), text);
        auto problem = Registry::FileProblem(reg.UserFile());
        ASSERT_TRUE(problem.has_value()) << text;
        // rfind starting at position 0 can only match at the start, so this checks that the
        // message begins with the line prefix and a colon.
        EXPECT_EQ(problem->rfind(where + ":", 0), 0u) << *problem;
        // Good parsed correctly before the faulty line, yet nothing of the file is visible.
        EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\Good)"), std::nullopt) << text;
        // An update refuses to rewrite a file it could not parse.
        EXPECT_EQ(SetString(R"(HKEY_CLASSES_ROOT\New)", "", "x"), REGDB_E_READREGDB);
        // The malformed text is left byte for byte as written.
        EXPECT_EQ(TestRegistry::Read(reg.UserFile()), text);
    }
}

// Bounds that keep a damaged or hostile file from exhausting the stack or
// making every look-up slow: the key at the bound is read, the one beyond it
// refused with its line, and an update never writes what could not be read.
TEST(RegistryTest, KeyDepthAndKeyCountAreBounded)
{
    using Registry::detail::kMaxKeyDepth;
    using Registry::detail::kMaxKeys;
    // Counts the root as one name: pathOfDepth(3) gives HKEY_CLASSES_ROOT\k\k.
    auto pathOfDepth = [](size_t names) {
        std::string path = "HKEY_CLASSES_ROOT";
        for (size_t n = 1; n < names; ++n)
            path += "\\k";
        return path;
    };
    TestRegistry reg;
    TestRegistry::Write(reg.UserFile(), kHeader + ("[" + pathOfDepth(kMaxKeyDepth) + "]\n@=\"deepest\"\n"));
    EXPECT_EQ(Registry::FileProblem(reg.UserFile()), std::nullopt);
    EXPECT_EQ(Registry::GetString(pathOfDepth(kMaxKeyDepth)), "deepest");

    const std::string tooDeep = kHeader + ("[HKEY_CLASSES_ROOT\\Good]\n[" + pathOfDepth(kMaxKeyDepth + 1) + "]\n");
    TestRegistry::Write(reg.UserFile(), tooDeep);
    // This expected text hard-codes 64 as the depth bound, so a change to kMaxKeyDepth needs it
    // changed too.
    EXPECT_EQ(Registry::FileProblem(reg.UserFile()), "line 3: a key nested deeper than 64 levels");
    EXPECT_FALSE(Registry::KeyExists(R"(HKEY_CLASSES_ROOT\Good)"));
    EXPECT_EQ(SetString(R"(HKEY_CLASSES_ROOT\New)", "", "x"), REGDB_E_READREGDB);

    // The root counts as a key: the last of kMaxKeys children is one too many.
    std::string tooWide = kHeader;
    for (size_t n = 1; n <= kMaxKeys; ++n)
        tooWide += "[HKEY_CLASSES_ROOT\\" + std::to_string(n) + "]\n";
    TestRegistry::Write(reg.UserFile(), tooWide);
    EXPECT_EQ(Registry::FileProblem(reg.UserFile()), "line " + std::to_string(kMaxKeys + 1) + ": more than " +
                                                         std::to_string(kMaxKeys) + " keys");
    EXPECT_FALSE(Registry::KeyExists(R"(HKEY_CLASSES_ROOT\1)"));

    // Updates refuse the same, and write nothing.
    std::filesystem::remove(reg.UserFile());
    // With the file removed, a refused update must not create it; this path is one level beyond
    // the depth bound.
    EXPECT_EQ(SetString(pathOfDepth(kMaxKeyDepth + 1), "", "x"), E_INVALIDARG);
    EXPECT_EQ(Registry::Update([](Registry::Edit& e) {
                  for (size_t n = 1; n <= kMaxKeys; ++n)
                      e.CreateKey("HKEY_CLASSES_ROOT\\" + std::to_string(n));
              }),
              E_INVALIDARG);
    // Neither refused update created the file.
    EXPECT_FALSE(std::filesystem::exists(reg.UserFile()));
}

TEST(RegistryTest, MissingAndUnreadableFiles)
{
    TestRegistry reg;
    // Missing: reads as empty; the first update creates the file and its folders.
    const std::string nested = (reg.Folder() / "a" / "b" / "registry.reg").string();
    setenv("TESSALY_REGISTRY", nested.c_str(), 1);
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\X)"), std::nullopt);
    EXPECT_EQ(Registry::FileProblem(nested), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(nested)) << "a look-up never creates the file";
    // This first update creates both folders, a and b, as well as the file.
    ASSERT_EQ(SetString(R"(HKEY_CLASSES_ROOT\X)", "", "made"), S_OK);
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\X)"), "made");

    // Unreadable (a folder where the file should be): nothing seen, nothing written.
    const std::string folder = (reg.Folder() / "folder.reg").string();
    // A directory at the registry path cannot be read as a file.
    std::filesystem::create_directory(folder);
    setenv("TESSALY_REGISTRY", folder.c_str(), 1);
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\X)"), std::nullopt);
    EXPECT_TRUE(Registry::FileProblem(folder).has_value());
    EXPECT_EQ(SetString(R"(HKEY_CLASSES_ROOT\X)", "", "x"), REGDB_E_READREGDB);
    // The refused update wrote nothing inside the directory.
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // A folder that cannot be created: the write fails cleanly.
    const std::string blocked = (reg.Folder() / "a" / "b" / "registry.reg" / "inner.reg").string();
    setenv("TESSALY_REGISTRY", blocked.c_str(), 1);
    // This path runs through registry.reg, which is now a file, so its folder cannot be created.
    EXPECT_EQ(SetString(R"(HKEY_CLASSES_ROOT\X)", "", "x"), REGDB_E_WRITEREGDB);
}

TEST(RegistryTest, LookUpsFallBackToTheSystemFile)
{
    TestRegistry reg;
    // The system file is written directly; the updates below must go to the user file only.
    TestRegistry::Write(reg.SystemFile(), std::string(kHeader) + "[HKEY_CLASSES_ROOT\\Shared]\n"
                                                                 "@=\"system\"\n"
                                                                 "\"OnlySystem\"=\"s\"\n"
                                                                 "[HKEY_CLASSES_ROOT\\Shared\\FromSystem]\n"
                                                                 "[HKEY_CLASSES_ROOT\\SystemOnly]\n"
                                                                 "@=\"sys\"\n");
    ASSERT_EQ(Registry::Update([](Registry::Edit& e) {
                  e.SetString(R"(HKEY_CLASSES_ROOT\Shared)", "", "user");
                  e.CreateKey(R"(HKEY_CLASSES_ROOT\Shared\FromUser)");
                  // fromsystem matches FromSystem without case; SubKeys below reports the user
                  // file's spelling.
                  e.CreateKey(R"(HKEY_CLASSES_ROOT\Shared\fromsystem)");
              }),
              S_OK);
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\Shared)"), "user");
    // The fallback works per value: the user key hides the system's default value but not its
    // other values.
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\Shared)", "OnlySystem"), "s");
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\SystemOnly)"), "sys");
    // SubKeys merges the children of both files, each name once.
    EXPECT_EQ(Registry::SubKeys(R"(HKEY_CLASSES_ROOT\Shared)"), (std::vector<std::string>{"FromUser", "fromsystem"}));
    EXPECT_EQ(TestRegistry::Read(reg.SystemFile()).find("user"), std::string::npos) << "writes go to the user's file";

    // A broken user file hides only itself.
    TestRegistry::Write(reg.UserFile(), "garbage\n");
    // With the user file unparsable, look-ups use the system file alone, so the default value is
    // the system's again.
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\Shared)"), "system");
}

TEST(RegistryTest, FileLocationsFollowTheEnvironment)
{
    TestRegistry reg;
    // Saves the variables this test changes so they can be restored at the end for later tests in
    // the process.
    std::optional<std::string> home, config;
    if (const char* v = getenv("HOME"))
        home = v;
    if (const char* v = getenv("XDG_CONFIG_HOME"))
        config = v;

    // While the overrides from reg are in place, both path functions return them.
    EXPECT_EQ(Registry::UserFilePath(), reg.UserFile());
    EXPECT_EQ(Registry::SystemFilePath(), reg.SystemFile());
    unsetenv("TESSALY_REGISTRY");
    unsetenv("TESSALY_SYSTEM_REGISTRY");
    setenv("HOME", "/home/teacher", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // An absolute XDG_CONFIG_HOME takes the place of HOME/.config.
    EXPECT_EQ(Registry::UserFilePath(), "/cfg/tessaly/registry.reg");
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // A relative XDG_CONFIG_HOME is ignored, falling back to HOME/.config.
    EXPECT_EQ(Registry::UserFilePath(), "/home/teacher/.config/tessaly/registry.reg");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Registry::UserFilePath(), "/home/teacher/.config/tessaly/registry.reg");
    // Without its override the system path is fixed.
    EXPECT_EQ(Registry::SystemFilePath(), "/etc/tessaly/registry.reg");

    // Restores each variable, or removes it if it was not set before.
    home ? setenv("HOME", home->c_str(), 1) : unsetenv("HOME");
    config ? setenv("XDG_CONFIG_HOME", config->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

TEST(RegistryTest, SeesFilesReplacedOrRewrittenBehindItsBack)
{
    TestRegistry reg;
    auto write = [&](const std::string& value) {
        return std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n@=\"" + value + "\"\n";
    };
    TestRegistry::Write(reg.UserFile(), write("one"));
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\K)"), "one");

    // Replaced by rename with a text of the same size.
    const std::string other = (reg.Folder() / "other.reg").string();
    // "two" has the same length as "one", so the file size alone cannot show the change; the
    // rename gives the path a new file.
    TestRegistry::Write(other, write("two"));
    std::filesystem::rename(other, reg.UserFile());
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\K)"), "two");

    // Rewritten in place with a text of another size.
    TestRegistry::Write(reg.UserFile(), write("three"));
    // Rewriting in place with "three" changes the length, and the look-up sees the new value.
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\K)"), "three");
    std::filesystem::remove(reg.UserFile());
    // Once the file is removed, the key is gone too; no earlier contents are kept.
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\K)"), std::nullopt);
}

TEST(RegistryTest, WritesReplaceTheFileAndKeepItsModeAndLinks)
{
    TestRegistry reg;
    ASSERT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A)", "", "1"), S_OK);
    // The next update replaces the file, and must carry this mode over to the replacement.
    ASSERT_EQ(chmod(reg.UserFile().c_str(), 0640), 0);
    ASSERT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A)", "", "2"), S_OK);
    struct stat st;
    ASSERT_EQ(stat(reg.UserFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only the file and its lock remain: the replacement left no other file behind.
    EXPECT_EQ(FilesIn(reg.Folder()), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}))
        << "no temporary file is left behind";

    // A registry file that is a link: the link stays and its target changes.
    const std::string link = (reg.Folder() / "link.reg").string();
    std::filesystem::create_symlink(reg.UserFile(), link);
    setenv("TESSALY_REGISTRY", link.c_str(), 1);
    ASSERT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A)", "", "3"), S_OK);
    // The write went to the link's target rather than replacing the link with a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(TestRegistry::Read(reg.UserFile()).find("@=\"3\""), std::string::npos);
}

// Another user must not be able to choose what a write replaces.
TEST(RegistryTest, ALinkOfAnotherUserIsNotFollowed)
{
    // Without the superuser this test fails instead of being skipped.
    if (geteuid() != 0)
        FAIL() << "run as the superuser: only it can give a link to another user";
    TestRegistry reg;
    ASSERT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A)", "", "1"), S_OK);
    const std::string before = TestRegistry::Read(reg.UserFile());
    const std::string link = (reg.Folder() / "link.reg").string();
    std::filesystem::create_symlink(reg.UserFile(), link);
    // lchown changes the owner of the link itself, not of its target, so only the link belongs to
    // another user.
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    setenv("TESSALY_REGISTRY", link.c_str(), 1);
    // The update is refused with REGDB_E_WRITEREGDB, and the target keeps its text.
    EXPECT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A)", "", "2"), REGDB_E_WRITEREGDB);
    EXPECT_EQ(TestRegistry::Read(reg.UserFile()), before);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST(RegistryTest, TheLockFileIsTheWritersAloneAndNeverALink)
{
    TestRegistry reg;
    const std::string lockFile = reg.UserFile() + ".lock";
    ASSERT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A)", "", "1"), S_OK);
    struct stat st;
    ASSERT_EQ(lstat(lockFile.c_str(), &st), 0);
    // The lock file is created readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // One that others could open (left by an older version) is made private.
    ASSERT_EQ(chmod(lockFile.c_str(), 0666), 0);
    ASSERT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A)", "", "2"), S_OK);
    ASSERT_EQ(lstat(lockFile.c_str(), &st), 0);
    // The update narrowed the mode back to 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A link in its place is not followed: nothing is written.
    const std::string elsewhere = (reg.Folder() / "elsewhere").string();
    TestRegistry::Write(elsewhere, "untouched");
    std::filesystem::remove(lockFile);
    // Replaces the lock with a link pointing at another file.
    std::filesystem::create_symlink(elsewhere, lockFile);
    const std::string before = TestRegistry::Read(reg.UserFile());
    // The update refuses to lock through the link, so neither the registry file nor the link
    // target changes.
    EXPECT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A)", "", "3"), REGDB_E_WRITEREGDB);
    EXPECT_EQ(TestRegistry::Read(reg.UserFile()), before);
    EXPECT_EQ(TestRegistry::Read(elsewhere), "untouched");
}

// A process that holds the writers' lock for ever, run as another user where
// the test may: an update waits a while, then fails, and works once the lock
// is free.
TEST(RegistryTest, ALockHeldElsewhereEndsTheWaitWithAFailure)
{
    TestRegistry reg;
    ASSERT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A)", "", "1"), S_OK);
    const std::string before = TestRegistry::Read(reg.UserFile());
    const std::string lockFile = reg.UserFile() + ".lock";

    // ready tells the parent the child holds the lock; the parent keeps release open, and the
    // child waits until it is closed.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Only async-signal-safe calls here.
        close(ready[0]);
        close(release[1]);
        // Opens the lock file left by the update above and takes an exclusive flock, held until
        // the child exits.
        int fd = open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX) != 0)
            _exit(1);
        // As superuser, the child drops to another user while still holding the lock, so the
        // parent meets a lock held by a process of another user.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        if (write(ready[1], "x", 1) != 1)
            _exit(3);
        char byte;
        // read returns 0 once the parent closes its write end, ending the loop; an error ends it
        // too.
        while (read(release[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the holder did not take the lock";
    close(ready[0]);

    // SetLockWait returns the previous wait so it can be restored; 200 ms keeps the failing wait
    // short.
    const auto usualWait = Registry::SetLockWait(std::chrono::milliseconds(200));
    // The lock stays busy for the whole wait, so the update fails and writes nothing.
    EXPECT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A)", "", "2"), REGDB_E_WRITEREGDB);
    Registry::SetLockWait(usualWait);
    EXPECT_EQ(TestRegistry::Read(reg.UserFile()), before);

    // Closing the write end lets the child leave its loop, exit and so release the lock.
    close(release[1]);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // With the lock free, the same update now succeeds.
    EXPECT_EQ(SetString(R"(HKEY_CLASSES_ROOT\A)", "", "2"), S_OK);
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\A)"), "2");
}

TEST(RegistryTest, ConcurrentThreadsLoseNoUpdate)
{
    TestRegistry reg;
    // Each thread writes its own 15 keys, so any lost update would show as a missing subkey.
    constexpr int kThreads = 4, kEach = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int n = 0; n < kEach; ++n) {
                std::string key = R"(HKEY_CLASSES_ROOT\T)" + std::to_string(t) + "\\" + std::to_string(n);
                EXPECT_EQ(SetString(key, "", "v"), S_OK);
                // Each thread reads its own write back right after making it.
                EXPECT_EQ(Registry::GetString(key), "v");
            }
        });
    for (auto& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(Registry::SubKeys(R"(HKEY_CLASSES_ROOT\T)" + std::to_string(t)).size(), size_t{kEach});
}

TEST(RegistryTest, ConcurrentProcessesLoseNoUpdate)
{
    TestRegistry reg;
    constexpr int kProcesses = 4, kEach = 20;
    // Starts four helper processes at once; TS_REGISTRY_WRITER is run with "keys", a prefix and a
    // count, and the checks below expect it to set Writer to the prefix under each numbered key.
    std::vector<tstest::ChildProcess> writers;
    for (int p = 0; p < kProcesses; ++p)
        writers.emplace_back(
            std::vector<std::string>{TS_REGISTRY_WRITER, "keys", "P" + std::to_string(p), std::to_string(kEach)});
    for (tstest::ChildProcess& writer : writers) {
        // r.status must be 0, and r.err is printed when it is not.
        const tstest::ProcessResult r = writer.Finish();
        EXPECT_EQ(r.status, 0) << r.err;
    }

    // Concurrent rewrites left a file that still parses.
    EXPECT_EQ(Registry::FileProblem(reg.UserFile()), std::nullopt);
    for (int p = 0; p < kProcesses; ++p) {
        std::string prefix = "P" + std::to_string(p);
        for (int n = 0; n < kEach; ++n)
            EXPECT_EQ(Registry::GetString("HKEY_CLASSES_ROOT\\" + prefix + "\\" + std::to_string(n), "Writer"), prefix);
    }
    // No temporary file from any writer remains.
    EXPECT_EQ(FilesIn(reg.Folder()), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

} // namespace
