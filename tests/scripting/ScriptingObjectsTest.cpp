// Scripting.Dictionary and Scripting.FileSystemObject as a C++ host sees
// them: created through the registry and driven by late binding, as tables
// of member calls with the result or the error number each gives.
#include "platform/com/Activation.h"
#include "platform/com/ComPtr.h"
#include "platform/com/EnumVariant.h"
#include "platform/typeinfo/AutomationClient.h"
#include "platform/values/CodePage.h"
#include "platform/values/SafeArrayAccess.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

using tstest::TestRegistry;

namespace {

// S and L wrap a text or a LONG as a Variant, which keeps the step tables short.
Variant S(const std::u16string& text) { return Variant::FromString(text); }
Variant L(LONG value) { return Variant::FromLong(value); }

// A value as the tables write it: booleans True/False, objects <object>.
std::u16string Shown(const Variant& value)
{
    // Booleans are handled before any text conversion, so the tables can always write True and
    // False.
    if (value.vt == VT_BOOL)
        return value.boolVal ? u"True" : u"False";
    // Objects are shown as "<object>" without asking them for a value.
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN)
        return u"<object>";
    Variant text;
    // A value that cannot become text shows its type number in angle brackets. For example, a
    // failed conversion of type 10 gives "<10>".
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return u"<" + Utf8ToWide(std::to_string(value.vt)) + u">";
    // A null BSTR shows as the empty text.
    return text.bstrVal ? std::u16string(text.bstrVal, SysStringLen(text.bstrVal)) : std::u16string();
}

// One late-bound member call and what it must give: a result (as Shown, or
// "*" for any) or the error number it fails with.
struct Step {
    // The name of the member that is called late bound with args.
    std::u16string member;
    std::vector<Variant> args;
    // "*" accepts any result. The default "" expects an empty result, so a plain {member, args}
    // step also checks that the call returned nothing.
    std::u16string expected = u"";
    // A nonzero error means the call must fail with that number, and then expected is not checked.
    LONG error = 0;
    // When put is set, the step is a property put of this value. Its result stays empty, so
    // expected must stay "".
    std::optional<Variant> put = std::nullopt; // a property write of this value
};

// Builds a step that must fail with the given error number.
Step Fails(std::u16string member, std::vector<Variant> args, LONG error)
{
    return Step{std::move(member), std::move(args), u"", error};
}

// Builds a property put that succeeds, or that must fail with error when one is given.
Step Puts(std::u16string member, std::vector<Variant> args, Variant value, LONG error = 0)
{
    return Step{std::move(member), std::move(args), u"", error, std::move(value)};
}

struct Outcome {
    // When the call raised an exception, hr holds the exception's own code instead of
    // DISP_E_EXCEPTION.
    HRESULT hr = S_OK;
    Variant value;
    std::u16string description;
};

// Uses Put when the step carries a value and Get otherwise. Only the Get result lands in value.
Outcome Call(IDispatch* object, const Step& step)
{
    Outcome outcome;
    ExceptionInfo exception;
    outcome.hr = step.put ? automation::Put(object, step.member, step.args, *step.put, &exception)
                          : automation::Get(object, step.member, step.args, outcome.value, &exception);
    // DISP_E_EXCEPTION is replaced by the exception's scode and description, so callers compare
    // the failure code directly. Any other failure HRESULT is kept as it came.
    if (outcome.hr == DISP_E_EXCEPTION) {
        outcome.hr = exception.scode;
        outcome.description = exception.Description();
    }
    return outcome;
}

void RunSteps(IDispatch* object, const std::vector<Step>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // Steps are numbered from 1 in failure messages, along with the member name.
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + WideToUtf8(step.member));
        Outcome outcome = Call(object, step);
        if (step.error) {
            // The expected code is the error number ORed into 0x800A0000, so 457 is compared as
            // 0x800A01C9. A failure must also carry a description.
            EXPECT_EQ(MakeHResult(0x800A0000u | static_cast<uint32_t>(step.error)), outcome.hr);
            EXPECT_FALSE(outcome.description.empty());
            continue;
        }
        // ASSERT stops the rest of the table, because later steps depend on the state this one
        // should have left.
        ASSERT_EQ(S_OK, outcome.hr) << WideToUtf8(outcome.description);
        if (step.expected != u"*") {
            EXPECT_EQ(WideToUtf8(step.expected), WideToUtf8(Shown(outcome.value)));
        }
    }
}

// Everything a For Each over the object would visit, as Shown.
std::vector<std::u16string> Enumerate(IDispatch* object)
{
    // Returns an empty list when _NewEnum does not give an interface. The EXPECT before that has
    // already recorded the failure.
    std::vector<std::u16string> seen;
    Variant enumerator;
    // DISPID_NEWENUM is invoked as a property get or method, either of which an object may expose
    // it as.
    EXPECT_EQ(S_OK, automation::Invoke(object, DISPID_NEWENUM, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, nullptr,
                                       &enumerator, nullptr));
    ComPtr<IEnumVARIANT> items;
    if (enumerator.vt != VT_UNKNOWN && enumerator.vt != VT_DISPATCH)
        return seen;
    EXPECT_EQ(S_OK, enumerator.punkVal->QueryInterface(IEnumVARIANT::iid, items.OutVoid()));
    Variant item;
    ULONG fetched = 0;
    // The items check covers a failed QueryInterface. Items are fetched one at a time until Next
    // stops returning S_OK with one item.
    while (items && items->Next(1, item.Out(), &fetched) == S_OK && fetched == 1)
        seen.push_back(Shown(item));
    return seen;
}

// Each test registers the scripting module into its own TestRegistry before creating any object by
// progId.
class ScriptingObjectsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(registry_.Register(TS_SCRIPTING_MODULE)); }

    // Create only EXPECTs success and may return a null pointer, so tests that go on ASSERT_TRUE
    // the result.
    ComPtr<IDispatch> Create(const char16_t* progId)
    {
        ComPtr<IDispatch> object;
        EXPECT_EQ(S_OK, automation::CreateObject(progId, object));
        return object;
    }

    // Builds the UTF-16 path of name inside folder_ for use as a script-style argument.
    std::u16string In(const std::string& name) const { return Utf8ToWide((folder_ / name).string()); }

    // registry_ must be declared before folder_, because folder_'s initializer calls
    // registry_.Folder().
    TestRegistry registry_;
    std::filesystem::path folder_ = registry_.Folder() / "files";
};

TEST_F(ScriptingObjectsTest, DictionaryMembersKeysAndErrors)
{
    ComPtr<IDispatch> d = Create(u"Scripting.Dictionary");
    ASSERT_TRUE(d);
    ComPtr<IDispatch> other = Create(u"Scripting.Dictionary");
    // Order matters in this table. CompareMode can be put only while the dictionary is empty, so
    // it fails with 5 here. Key renames an entry in place: "b" becomes "c" and keeps item 20.
    // "zz", added just by reading it, is removed again. The LONG 1 and the double 1.0 are the same
    // key, but the text "1" is not. An object is a key too, so Count ends at 5: a, c, new, 1 and
    // the object.
    RunSteps(d.Get(), {
        {u"Add", {S(u"a"), L(1)}},
        {u"Add", {S(u"b"), L(2)}},
        Fails(u"Add", {S(u"a"), L(3)}, 457),
        {u"Count", {}, u"2"},
        {u"Item", {S(u"a")}, u"1"},
        {u"Exists", {S(u"A")}, u"False"},      // binary: case counts
        {u"Item", {S(u"zz")}, u""},            // reading a missing key adds it
        {u"Exists", {S(u"zz")}, u"True"},
        {u"Count", {}, u"3"},
        Puts(u"Item", {S(u"b")}, L(20)),
        {u"Item", {S(u"b")}, u"20"},
        Puts(u"Item", {S(u"new")}, S(u"x")),    // writing a missing key adds it too
        Puts(u"Key", {S(u"b")}, S(u"c")),
        {u"Exists", {S(u"b")}, u"False"},
        {u"Item", {S(u"c")}, u"20"},
        Puts(u"Key", {S(u"nope")}, S(u"x"), 32811),
        Puts(u"Key", {S(u"c")}, S(u"a"), 457),
        Puts(u"Key", {S(u"c")}, S(u"c")),       // renaming to itself is no clash
        Fails(u"Remove", {S(u"nope")}, 32811),
        {u"Remove", {S(u"zz")}},
        Puts(u"CompareMode", {}, L(1), 5),      // only while empty
        {u"Add", {L(1), S(u"one")}},            // numbers by value, apart from texts
        {u"Exists", {Variant::FromDouble(1.0)}, u"True"},
        {u"Exists", {S(u"1")}, u"False"},
        {u"Add", {Variant::FromDispatch(other.Get()), S(u"object")}},
        {u"Item", {Variant::FromDispatch(other.Get())}, u"object"},
        {u"Count", {}, u"5"},
    });
    // Enumeration visits keys in insertion order. The renamed "c" keeps the place "b" had.
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"c", u"new", u"1", u"<object>"}), Enumerate(d.Get()));

    // After RemoveAll the dictionary is empty, yet CompareMode 3 still fails with 5 while 1 is
    // accepted. From then on keys match without regard to case, so "kEy" clashes with "Key" and
    // "kEY" finds it to rename.
    RunSteps(d.Get(), {
        {u"RemoveAll", {}},
        {u"Count", {}, u"0"},
        Puts(u"CompareMode", {}, L(3), 5),
        Puts(u"CompareMode", {}, L(1)),
        {u"CompareMode", {}, u"1"},
        {u"Add", {S(u"Key"), L(1)}},
        {u"Exists", {S(u"KEY")}, u"True"},
        Fails(u"Add", {S(u"kEy"), L(2)}, 457),
        Puts(u"Key", {S(u"kEY")}, S(u"Other")),
        {u"Item", {S(u"OTHER")}, u"1"},
    });
    // The rename keeps the new spelling "Other", not the spelling used to find the entry.
    EXPECT_EQ(std::vector<std::u16string>{u"Other"}, Enumerate(d.Get()));

    // The default member is Item.
    Variant value;
    std::vector<Variant> key{S(u"other")};
    // Reading DISPID_VALUE with a key behaves as Item, and "other" finds "Other" because text
    // compare is still set.
    EXPECT_EQ(S_OK, automation::Invoke(d.Get(), DISPID_VALUE, DISPATCH_PROPERTYGET, key, nullptr, &value, nullptr));
    EXPECT_EQ(u"1", Shown(value));
}

// Every element of an array result, as Shown; "<not an array>" otherwise.
std::vector<std::u16string> ArrayElements(const Variant& value)
{
    // Only one-dimensional Variant arrays are accepted, and their lower bound must be 0.
    if (value.vt != (VT_ARRAY | VT_VARIANT) || SafeArrayGetDim(value.parray) != 1)
        return {u"<not an array>"};
    LONG lower = -1;
    EXPECT_EQ(S_OK, SafeArrayGetLBound(value.parray, 1, &lower));
    EXPECT_EQ(0, lower);
    std::vector<std::u16string> shown;
    SafeArrayAccess access(value.parray);
    for (const VARIANT& element : access.Elements())
        shown.push_back(element.vt == (VT_ARRAY | VT_VARIANT) ? u"<array>" : Shown(Variant(element)));
    return shown;
}

TEST_F(ScriptingObjectsTest, DictionaryKeysAndItemsAreArraysOfCopies)
{
    ComPtr<IDispatch> d = Create(u"Scripting.Dictionary");
    Variant keys, items;
    ASSERT_EQ(S_OK, automation::Get(d.Get(), u"Keys", {}, keys));
    // An empty dictionary still gives an array, with bounds 0 to -1 and so no elements.
    EXPECT_EQ(std::vector<std::u16string>{}, ArrayElements(keys)); // empty: bounds 0 to -1

    // nested is a two-element array, stored under "list" and used again below as a rejected key.
    Variant nested = SafeArray::Vector(2).IntoVariant();
    RunSteps(d.Get(), {
        {u"Add", {S(u"b"), L(2)}},
        {u"Add", {L(1), S(u"one")}},
        {u"Add", {S(u"list"), nested}},
    });
    ASSERT_EQ(S_OK, automation::Get(d.Get(), u"Keys", {}, keys));
    ASSERT_EQ(S_OK, automation::Get(d.Get(), u"Items", {}, items));
    EXPECT_EQ((std::vector<std::u16string>{u"b", u"1", u"list"}), ArrayElements(keys));
    EXPECT_EQ((std::vector<std::u16string>{u"2", u"one", u"<array>"}), ArrayElements(items));

    // The arrays are the caller's: changing one changes neither the
    // dictionary nor the next array it gives, and the stored array is a copy too.
    const LONG first = 0, last = 2;
    Variant changed = S(u"changed");
    // Puts "changed" in element 0 of the returned Items array. Item("b") still reading 2
    // afterwards shows the dictionary kept its own value.
    ASSERT_EQ(S_OK, SafeArrayPutElement(items.parray, &first, &changed));
    Variant storedList;
    ASSERT_EQ(S_OK, SafeArrayGetElement(items.parray, &last, &storedList));
    // The stored "list" is a different SAFEARRAY from nested, so the dictionary copied the array
    // when it was added.
    EXPECT_NE(nested.parray, storedList.parray);
    RunSteps(d.Get(), {{u"Item", {S(u"b")}, u"2"}, {u"Remove", {S(u"list")}}});
    ASSERT_EQ(S_OK, automation::Get(d.Get(), u"Items", {}, items));
    EXPECT_EQ((std::vector<std::u16string>{u"2", u"one"}), ArrayElements(items));

    // An array is no key.
    RunSteps(d.Get(), {Fails(u"Add", {nested, L(1)}, 13)});
}

TEST_F(ScriptingObjectsTest, DictionaryErrorsCarryThePlatformTexts)
{
    ComPtr<IDispatch> d = Create(u"Scripting.Dictionary");
    RunSteps(d.Get(), {{u"Add", {S(u"k"), L(1)}}});
    // Fails builds a step that carries 457, but Call does not check it, so the exact description
    // can be compared here.
    Outcome duplicate = Call(d.Get(), Fails(u"Add", {S(u"k"), L(1)}, 457));
    EXPECT_EQ(u"This key is already associated with an element of this collection", duplicate.description);
    Outcome missing = Call(d.Get(), Fails(u"Remove", {S(u"x")}, 32811));
    EXPECT_EQ(u"Element not found", missing.description);
}

TEST_F(ScriptingObjectsTest, PathTextsUseOnlySlashAsSeparator)
{
    ComPtr<IDispatch> fso = Create(u"Scripting.FileSystemObject");
    ASSERT_TRUE(fso);
    // Only '/' separates path parts. A backslash is an ordinary character, so "a\\b.txt" is a
    // whole file name, and BuildPath still adds '/' after "a\\". A trailing slash is ignored by
    // GetFileName. BuildPath joins with exactly one slash even when both sides have one.
    // GetAbsolutePathName folds "." and "..", and ".." above the root stays "/".
    RunSteps(fso.Get(), {
        {u"GetFileName", {S(u"/a/b/c.txt")}, u"c.txt"},
        {u"GetFileName", {S(u"/a/b/")}, u"b"},
        {u"GetFileName", {S(u"/")}, u""},
        {u"GetFileName", {S(u"a\\b.txt")}, u"a\\b.txt"},
        {u"GetBaseName", {S(u"/x/archive.tar.gz")}, u"archive.tar"},
        {u"GetExtensionName", {S(u"/x/archive.tar.gz")}, u"gz"},
        {u"GetExtensionName", {S(u"/x.d/noext")}, u""},
        {u"GetParentFolderName", {S(u"/a/b/c.txt")}, u"/a/b"},
        {u"GetParentFolderName", {S(u"/a")}, u"/"},
        {u"GetParentFolderName", {S(u"c.txt")}, u""},
        {u"GetParentFolderName", {S(u"/")}, u""},
        {u"BuildPath", {S(u"/a"), S(u"b")}, u"/a/b"},
        {u"BuildPath", {S(u"/a/"), S(u"/b")}, u"/a/b"},
        {u"BuildPath", {S(u"a\\"), S(u"b")}, u"a\\/b"},
        {u"GetAbsolutePathName", {S(u"/a/./b/../c/")}, u"/a/c"},
        {u"GetAbsolutePathName", {S(u"/..")}, u"/"},
    });
}

TEST_F(ScriptingObjectsTest, FileAndFolderErrorsHaveThePlatformNumbers)
{
    ComPtr<IDispatch> fso = Create(u"Scripting.FileSystemObject");
    std::filesystem::create_directories(folder_ / "sub");
    std::ofstream(folder_ / "one.txt") << "1\n";
    std::ofstream(folder_ / "two.txt") << "2\n";
    // 53 means no such file, and DeleteFile on a folder gives it too. 76 means a missing folder.
    // 58 means the target exists. 70 is for opening a folder for writing or copying a file onto
    // itself. 5 is for mode 3 or format 7, which are outside the accepted values. Copying to
    // "sub/" keeps the file name.
    RunSteps(fso.Get(), {
        {u"FileExists", {S(In("one.txt"))}, u"True"},
        {u"FileExists", {S(In("sub"))}, u"False"},
        {u"FolderExists", {S(In("sub"))}, u"True"},
        {u"FolderExists", {S(In("one.txt"))}, u"False"},
        Fails(u"OpenTextFile", {S(In("none.txt"))}, 53),
        Fails(u"OpenTextFile", {S(In("nofolder/x.txt")), L(2), Variant::FromBool(true)}, 76),
        Fails(u"OpenTextFile", {S(In("one.txt")), L(3)}, 5),
        Fails(u"OpenTextFile", {S(In("one.txt")), L(1), Variant::FromBool(false), L(7)}, 5),
        Fails(u"OpenTextFile", {S(In("sub")), L(2)}, 70),
        Fails(u"CreateTextFile", {S(In("one.txt")), Variant::FromBool(false)}, 58),
        Fails(u"DeleteFile", {S(In("none.txt"))}, 53),
        Fails(u"DeleteFile", {S(In("sub"))}, 53),
        Fails(u"CopyFile", {S(In("none.txt")), S(In("x.txt"))}, 53),
        Fails(u"CopyFile", {S(In("one.txt")), S(In("two.txt")), Variant::FromBool(false)}, 58),
        Fails(u"CopyFile", {S(In("one.txt")), S(In("one.txt"))}, 70),
        Fails(u"MoveFile", {S(In("one.txt")), S(In("two.txt"))}, 58),
        Fails(u"CreateFolder", {S(In("sub"))}, 58),
        Fails(u"CreateFolder", {S(In("a/b/c"))}, 76),
        Fails(u"GetFolder", {S(In("none"))}, 76),
        Fails(u"GetFolder", {S(In("one.txt"))}, 76),
        {u"CopyFile", {S(In("one.txt")), S(In("sub/"))}},
        {u"FileExists", {S(In("sub/one.txt"))}, u"True"},
        {u"CopyFile", {S(In("two.txt")), S(In("sub/one.txt"))}}, // overwrites by default
        {u"MoveFile", {S(In("two.txt")), S(In("moved.txt"))}},
        {u"FileExists", {S(In("two.txt"))}, u"False"},
        {u"DeleteFile", {S(In("moved.txt"))}},
        {u"FileExists", {S(In("moved.txt"))}, u"False"},
        {u"CreateFolder", {S(In("made"))}, u"<object>"},
        {u"FolderExists", {S(In("made"))}, u"True"},
    });
    // The copy of two.txt over sub/one.txt must have replaced its content, so the first line is
    // "2".
    std::ifstream copied(folder_ / "sub" / "one.txt");
    std::string line;
    std::getline(copied, line);
    EXPECT_EQ("2", line);
}

std::string Bytes(const std::filesystem::path& file)
{
    // The file is read in binary so CR and LF bytes are kept.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ScriptingObjectsTest, TextStreamsWriteAndReadBothEncodings)
{
    ComPtr<IDispatch> fso = Create(u"Scripting.FileSystemObject");
    std::filesystem::create_directories(folder_);
    Variant stream;
    std::vector<Variant> args{S(In("ansi.txt"))};
    ASSERT_EQ(S_OK, automation::Get(fso.Get(), u"CreateTextFile", args, stream));
    ASSERT_EQ(VT_DISPATCH, stream.vt);
    // The character outside the code page is written as '?'. Line counts line ends from 1:
    // WriteLine, WriteLine 42 and two blank lines give 5. A stream opened for writing cannot be
    // read, so ReadLine fails with 54.
    RunSteps(stream.pdispVal, {
        {u"Write", {S(u"caf\u00e9 \u20ac \u4e2d")}},  // the last one is not in 1252
        {u"WriteLine", {}},
        {u"WriteLine", {L(42)}},
        {u"WriteBlankLines", {L(2)}},
        {u"Line", {}, u"5"},
        Fails(u"ReadLine", {}, 54),
        {u"Close", {}},
    });
    EXPECT_EQ(std::string("caf\xe9 \x80 ?\r\n42\r\n\r\n\r\n"), Bytes(folder_ / "ansi.txt"));

    args = {S(In("ansi.txt"))};
    ASSERT_EQ(S_OK, automation::Get(fso.Get(), u"OpenTextFile", args, stream));
    // Read 3 takes part of the first line, and ReadLine returns the rest. SkipLine passes "42".
    // ReadAll returns the two remaining blank lines. Once at the end, both ReadLine and Read fail
    // with 62, and Write on a reading stream fails with 54.
    RunSteps(stream.pdispVal, {
        {u"Read", {L(3)}, u"caf"},
        {u"ReadLine", {}, u"\u00e9 \u20ac ?"},
        {u"Line", {}, u"2"},
        {u"SkipLine", {}},
        {u"AtEndOfStream", {}, u"False"},
        {u"ReadAll", {}, u"\r\n\r\n"},
        {u"Line", {}, u"5"},
        {u"AtEndOfStream", {}, u"True"},
        Fails(u"ReadLine", {}, 62),
        Fails(u"Read", {L(1)}, 62),
        Fails(u"Write", {S(u"x")}, 54),
        {u"Close", {}},
    });

    // Unicode: UTF-16LE with its mark; appending adds no second mark.
    args = {S(In("wide.txt")), L(8), Variant::FromBool(true), L(-1)};
    ASSERT_EQ(S_OK, automation::Get(fso.Get(), u"OpenTextFile", args, stream));
    RunSteps(stream.pdispVal, {{u"WriteLine", {S(u"\u4e2d")}}, {u"Close", {}}});
    ASSERT_EQ(S_OK, automation::Get(fso.Get(), u"OpenTextFile", args, stream));
    RunSteps(stream.pdispVal, {{u"Write", {S(u"b\rc")}}, {u"Close", {}}});
    EXPECT_EQ(std::string("\xFF\xFE\x2D\x4E\r\0\n\0b\0\r\0c\0", 14), Bytes(folder_ / "wide.txt"));
    args = {S(In("wide.txt")), L(1), Variant::FromBool(false), L(-1)};
    ASSERT_EQ(S_OK, automation::Get(fso.Get(), u"OpenTextFile", args, stream));
    // The second write's lone CR splits "b" from "c" on reading.
    RunSteps(stream.pdispVal, {
        {u"ReadLine", {}, u"\u4e2d"},
        {u"ReadLine", {}, u"b"},  // a lone CR ends a line too
        {u"ReadLine", {}, u"c"},
        {u"AtEndOfStream", {}, u"True"},
    });

    // Writing empties the file; reading with the create flag makes an empty one.
    args = {S(In("ansi.txt")), L(2)};
    ASSERT_EQ(S_OK, automation::Get(fso.Get(), u"OpenTextFile", args, stream));
    RunSteps(stream.pdispVal, {{u"Write", {S(u"new")}}, {u"Close", {}}, {u"Close", {}}});
    EXPECT_EQ("new", Bytes(folder_ / "ansi.txt"));
    // Mode 1 with the create flag makes an empty file. ReadAll on it fails with 62 at once.
    args = {S(In("empty.txt")), L(1), Variant::FromBool(true)};
    ASSERT_EQ(S_OK, automation::Get(fso.Get(), u"OpenTextFile", args, stream));
    RunSteps(stream.pdispVal, {{u"AtEndOfStream", {}, u"True"}, Fails(u"ReadAll", {}, 62)});
}

TEST_F(ScriptingObjectsTest, FolderFilesEnumerateInNameOrderWithTheirDetails)
{
    std::filesystem::create_directories(folder_ / "skipped-folder");
    // Each file holds its own name in UTF-8, so its Size must equal the byte length of that name.
    for (const char* name : {"b.csv", "a.txt", "C.txt", "\xc3\xa9t\xc3\xa9.txt"})
        std::ofstream(folder_ / name) << name;
    ComPtr<IDispatch> fso = Create(u"Scripting.FileSystemObject");
    Variant folder, files;
    // In("") ends with a separator, yet the folder's Path must come back equal to folder_ and its
    // Name as "files".
    std::vector<Variant> args{S(In(""))};
    ASSERT_EQ(S_OK, automation::Get(fso.Get(), u"GetFolder", args, folder));
    ASSERT_EQ(VT_DISPATCH, folder.vt);
    RunSteps(folder.pdispVal, {{u"Path", {}, Utf8ToWide(folder_.string())}, {u"Name", {}, u"files"}});
    ASSERT_EQ(S_OK, automation::Get(folder.pdispVal, u"Files", {}, files));
    // The subfolder is not counted among Files, so the count is 4.
    RunSteps(files.pdispVal, {{u"Count", {}, u"4"}});

    std::vector<std::u16string> names;
    Variant enumerator;
    ASSERT_EQ(S_OK, automation::Get(files.pdispVal, u"_NewEnum", {}, enumerator));
    ComPtr<IEnumVARIANT> items;
    ASSERT_EQ(S_OK, enumerator.punkVal->QueryInterface(IEnumVARIANT::iid, items.OutVoid()));
    Variant file;
    // Next is called with no fetched count and the loop runs while it returns S_OK.
    while (items->Next(1, file.Out(), nullptr) == S_OK) {
        Variant name, path, size, date;
        ASSERT_EQ(S_OK, automation::Get(file.pdispVal, u"Name", {}, name));
        ASSERT_EQ(S_OK, automation::Get(file.pdispVal, u"Path", {}, path));
        ASSERT_EQ(S_OK, automation::Get(file.pdispVal, u"Size", {}, size));
        ASSERT_EQ(S_OK, automation::Get(file.pdispVal, u"DateLastModified", {}, date));
        names.push_back(Shown(name));
        EXPECT_EQ(In(WideToUtf8(Shown(name))), Shown(path));
        EXPECT_EQ(VT_I4, size.vt);
        EXPECT_EQ(static_cast<LONG>(WideToUtf8(Shown(name)).size()), size.lVal);
        EXPECT_EQ(VT_DATE, date.vt);
        EXPECT_GT(date.date, 40000.0); // after 2009
    }
    // Names sort by code unit, so "C.txt" comes before the lowercase names and the accented name
    // comes last.
    EXPECT_EQ((std::vector<std::u16string>{u"C.txt", u"a.txt", u"b.csv", u"\u00e9t\u00e9.txt"}), names);
}

} // namespace
