// Scripts run by tshost that use the scripting objects: For Each over a
// dictionary and over a folder's files, a CSV written and read back, and
// the errors with their numbers.
#include "tests/host/HostProcessFixture.h"

#include <gtest/gtest.h>

namespace {

class ScriptingHost : public HostProcessFixture {
protected:
    void SetUp() override
    {
        ProcessResult r = Register(TS_SCRIPTING_MODULE);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    ProcessResult RunScript(const std::string& script) { return Host({"run", Write("script.vbs", script)}); }
};

TEST_F(ScriptingHost, DictionaryForEachDefaultMemberAndErrors)
{
    ProcessResult r = RunScript("Set d = CreateObject(\"Scripting.Dictionary\")\n"
                                "d.Add \"apple\", 3\n"
                                "d(\"pear\") = 5\n"
                                "d.Item(\"fig\") = 1\n"
                                "d.Key(\"fig\") = \"date\"\n"
                                "Set d(\"self\") = d\n"
                                "d.Remove \"self\"\n"
                                "For Each k In d\n"
                                "  WScript.Echo k, d(k)\n"
                                "Next\n"
                                "WScript.Echo d.Count, d.Exists(\"fig\"), d.Exists(\"date\"), IsEmpty(d(\"kiwi\")), d.Count\n"
                                "On Error Resume Next\n"
                                "d.Add \"apple\", 9\n"
                                "WScript.Echo Err.Number, Err.Description\n"
                                "Err.Clear\n"
                                "d.Remove \"none\"\n"
                                "WScript.Echo Err.Number, Err.Description\n"
                                "On Error GoTo 0\n"
                                "d.Add \"pear\", 1\n"
                                "WScript.Echo \"not reached\"\n");
    // The status of 1 comes from the duplicate Add after On Error GoTo 0, which ends the script,
    // so "not reached" never appears in the output.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "apple 3\n"
                     "pear 5\n"
                     "date 1\n"
                     "3 False True True 4\n"
                     "457 This key is already associated with an element of this collection\n"
                     "32811 Element not found\n");
    // 800A01C9 is error 457 as a hexadecimal error code: 457 is 0x1C9, placed under 0x800A0000, so
    // the host's error text carries the same failure the script trapped earlier.
    EXPECT_NE(r.err.find("800A01C9"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("This key is already associated with an element of this collection"), std::string::npos)
        << r.err;
}

// Keys and Items come back as script arrays; script arrays go to the
// dictionary as copies, with their dimensions, and come back the same.
TEST_F(ScriptingHost, DictionaryKeysItemsAndArraysBothWays)
{
    // Empty Keys has UBound -1 and LBound 0. Assigning grid copies it, so the later change leaves
    // "r1c0" stored. VarType 8204 is 8192 for an array plus 12 for Variant. items(0) = 99 changes
    // only the script's own copy, so d("b") stays 2. Using an array as a key in the last Add fails
    // with Type mismatch and ends the script.
    ProcessResult r = RunScript("Set d = CreateObject(\"Scripting.Dictionary\")\n"
                                "WScript.Echo UBound(d.Keys), LBound(d.Items)\n"
                                "d.Add \"b\", 2\n"
                                "d.Add \"a\", Array(1, Array(\"x\", \"y\"))\n"
                                "Dim grid(1, 2)\n"
                                "grid(1, 0) = \"r1c0\": grid(0, 2) = \"r0c2\"\n"
                                "d(\"grid\") = grid\n"
                                "grid(1, 0) = \"changed\"\n"
                                "For Each k In d.Keys\n"
                                "  WScript.Echo k\n"
                                "Next\n"
                                "items = d.Items\n"
                                "WScript.Echo UBound(d.Items), TypeName(items), VarType(items), items(0)\n"
                                "WScript.Echo items(1)(0), UBound(items(1)(1)), items(1)(1)(1)\n"
                                "g = d(\"grid\")\n"
                                "WScript.Echo UBound(g, 1), UBound(g, 2), g(1, 0), g(0, 2), IsEmpty(g(1, 2))\n"
                                "items(0) = 99\n"
                                "WScript.Echo d(\"b\"), d.Items()(0)\n"
                                "For Each v In d.Items\n"
                                "  WScript.Echo TypeName(v)\n"
                                "Next\n"
                                "d.Add Array(1), 1\n");
    // Status 1 is the Type mismatch from the array key in the final Add. Every line before it must
    // still have been echoed.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "-1 0\n"
                     "b\n"
                     "a\n"
                     "grid\n"
                     "2 Variant() 8204 2\n"
                     "1 1 y\n"
                     "1 2 r1c0 r0c2 True\n"
                     "2 2\n"
                     "Integer\n"
                     "Variant()\n"
                     "Variant()\n");
    // Only the error text is checked here, not its number.
    EXPECT_NE(r.err.find("Type mismatch"), std::string::npos) << r.err;
}

// A date handed to an object is the text Echo prints, not a day number.
TEST_F(ScriptingHost, DatesReachObjectsAsTheTextEchoPrints)
{
    // The file lives in the fixture's folder, so each run starts without it.
    std::string path = (dir_ / "date.txt").string();
    // A date with a time prints both parts, a date alone prints no time, and a bare midnight time
    // prints "12:00:00 AM". WriteLine ends lines with CRLF, which ReadAll hands back unchanged.
    // Echo adds only "\n". The last Write has no line end, so its line ends with Echo's "\n"
    // alone.
    ProcessResult r = RunScript("Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                                "Set f = fso.CreateTextFile(\"" + path + "\")\n"
                                "f.WriteLine DateSerial(2026, 1, 2) + TimeSerial(13, 5, 9)\n"
                                "f.WriteLine DateSerial(2026, 12, 31)\n"
                                "f.Write TimeSerial(0, 0, 0)\n"
                                "f.Close\n"
                                "WScript.Echo DateSerial(2026, 1, 2) + TimeSerial(13, 5, 9)\n"
                                "WScript.Echo fso.OpenTextFile(\"" + path + "\").ReadAll\n");
    // Every call here must succeed, so any error text is shown with the failure.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1/2/2026 1:05:09 PM\n"
                     "1/2/2026 1:05:09 PM\r\n"
                     "12/31/2026\r\n"
                     "12:00:00 AM\n");
}

TEST_F(ScriptingHost, CsvWrittenReadBackAndFolderFilesInNameOrder)
{
    // The "inner" subfolder is needed later. CreateFolder on it must clash with 58, and opening it
    // as a file must give 70. It must also stay out of the Files listing, which lists only files.
    std::filesystem::path folder = dir_ / "work";
    std::filesystem::create_directories(folder / "inner");
    // f.Line is the number of the next line to read. After the header and "Ann,91" it is 3, and
    // after "Bob,78" it is 4. parts(1) + 1 adds as numbers, so "91" gives 92. grades.csv is 12 + 8
    // + 8 = 28 bytes with its CRLFs. a.txt is empty, so ReadLine on it fails with 62. Mode 8 on a
    // folder fails with 70.
    ProcessResult r = RunScript("Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                                "dir = \"" + folder.string() + "\"\n"
                                "Set out = fso.CreateTextFile(fso.BuildPath(dir, \"grades.csv\"))\n"
                                "out.WriteLine \"name,score\"\n"
                                "out.WriteLine \"Ann,91\"\n"
                                "out.Write \"Bob,78\" & vbCrLf\n"
                                "out.Close\n"
                                "Set f = fso.OpenTextFile(dir & \"/grades.csv\", 1)\n"
                                "header = f.ReadLine\n"
                                "Do Until f.AtEndOfStream\n"
                                "  parts = Split(f.ReadLine, \",\")\n"
                                "  WScript.Echo f.Line, parts(0), parts(1) + 1\n"
                                "Loop\n"
                                "f.Close\n"
                                "Set t = fso.OpenTextFile(dir & \"/b.txt\", 2, True)\n"
                                "t.Write \"xy\"\n"
                                "t.Close\n"
                                "fso.CreateTextFile(dir & \"/a.txt\").Close\n"
                                "For Each file In fso.GetFolder(dir).Files\n"
                                "  WScript.Echo file.Name, file.Size, TypeName(file.DateLastModified)\n"
                                "Next\n"
                                "On Error Resume Next\n"
                                "Set f = fso.OpenTextFile(dir & \"/missing.csv\")\n"
                                "WScript.Echo Err.Number, Err.Description\n"
                                "Err.Clear\n"
                                "fso.CreateFolder dir & \"/no/such\"\n"
                                "WScript.Echo Err.Number, Err.Description\n"
                                "Err.Clear\n"
                                "fso.CreateFolder dir & \"/inner\"\n"
                                "WScript.Echo Err.Number, Err.Description\n"
                                "Err.Clear\n"
                                "Set f = fso.OpenTextFile(dir & \"/a.txt\")\n"
                                "x = f.ReadLine\n"
                                "WScript.Echo Err.Number, Err.Description\n"
                                "Err.Clear\n"
                                "Set f = fso.OpenTextFile(dir & \"/inner\", 8)\n"
                                "WScript.Echo Err.Number, Err.Description\n");
    // Every error is trapped by On Error Resume Next, so the script must end with status 0.
    EXPECT_EQ(r.status, 0) << r.err;
    // Files come back as a.txt, b.txt, grades.csv by name, not in the order they were made.
    EXPECT_EQ(r.out, "3 Ann 92\n"
                     "4 Bob 79\n"
                     "a.txt 0 Date\n"
                     "b.txt 2 Date\n"
                     "grades.csv 28 Date\n"
                     "53 File not found\n"
                     "76 Path not found\n"
                     "58 File already exists\n"
                     "62 Input past end of file\n"
                     "70 Permission denied\n");
    // No error reached the host, because each one was trapped and echoed by the script.
    EXPECT_EQ(r.err, "");
}

// The example: a class list keyed by student id, written back graded.
TEST_F(ScriptingHost, GradesExampleWritesTheGradedList)
{
    // The output path is in the test folder, and the script and class list come from the source
    // tree as arguments to run.
    std::string graded = (dir_ / "graded.csv").string();
    ProcessResult r = Host({"run", std::string(TS_SOURCE_DIR) + "/examples/scripts/grades.vbs",
                            std::string(TS_SOURCE_DIR) + "/examples/scripts/classlist.csv", graded});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Line 6 replaces the score of 1001\n"
                     "5 students graded into graded.csv\n");
    // The file is read in binary mode so the CRLF line ends can be compared byte for byte.
    std::ifstream in(graded, std::ios::binary);
    std::string written(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(written, "id,name,score,grade\r\n"
                       "1004,Ada Okafor,91,A\r\n"
                       "1001,Ben Lindqvist,80,B\r\n"
                       "1007,Cleo Moreau,64,C\r\n"
                       "1002,Dev Tanaka,49,F\r\n"
                       "1009,Eli Novak,,-\r\n");
}

} // namespace
