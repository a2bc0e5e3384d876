a = Array(1, "two", 3.5)
WScript.Echo UBound(a), LBound(a), IsArray(a), TypeName(a), VarType(a), Join(a, "-")
s = Split("a,b,,c", ",")
WScript.Echo UBound(s), s(3), Join(Split("x y z"), "+"), UBound(Split("")), UBound(Split("a,b,c", ",", 2)), Split("a,b,c", ",", 2)(1)
WScript.Echo InStrRev("abcabc", "b"), InStrRev("abcabc", "b", 4), InStrRev("abc", "x")
WScript.Echo "[" & Space(3) & "]", String(3, "xy"), String(2, 65), StrComp("a", "B"), StrComp("a", "A", 1), StrReverse("abc")
WScript.Echo Int(-2.5), Fix(-2.5), Abs(-3), TypeName(Abs(-32768)), Round(2.5), Round(3.5), Round(1.2345, 2), TypeName(Int(2))
WScript.Echo TypeName(Now), TypeName(Timer), VarType("x"), VarType(Empty), VarType(Null), VarType(1)
Dim m(2, 3)
m(2, 3) = "corner"
WScript.Echo UBound(m, 1), UBound(m, 2), m(2, 3)
b = a
b(0) = "changed"
WScript.Echo a(0), b(0)
WScript.Echo Len(Now) > 8
For Each x In WScript.Arguments: WScript.Echo "arg", x: Next
Set args = WScript.Arguments
WScript.Echo args.Count, args(0), args.Item(1), WScript.Arguments(0)
WScript.StdOut.Write "no newline"
WScript.StdOut.WriteLine " then newline"
WScript.StdErr.WriteLine "to stderr"

