' A tour of the script language that tshost runs (a subset of VBScript).
'
'   tshost run examples/scripts/language.vbs
'
' Needs no registered module.
Option Explicit
Dim count, name, ratio

count = 3 * (2 + 5)                ' Integer arithmetic: 21
ratio = count / 4                  ' / always gives a Double: 5.25
name = "Quiz " & count             ' & joins texts (and numbers as texts)
WScript.Echo name, ratio, count \ 4, count Mod 4, 2 ^ 10

' Booleans print as True and False; Empty as nothing at all.
WScript.Echo count > 20, Not (count > 20), Empty, Null

' Literals: hexadecimal, reals with exponents, quotes doubled inside strings.
WScript.Echo &HFF, 1.5E3, "say ""cheese"""

' A long statement may go on over several lines with " _".
WScript.Echo "Line one" & vbCrLf & _
             "Line two", Len(vbCrLf)

' Built-in functions.
WScript.Echo Hex(-2147352567), Chr(65) & Chr(66), Replace("a-b-c", "-", "+"), UCase(name)

' Errors: under On Error Resume Next a failing statement is skipped and
' Err describes what went wrong; On Error GoTo 0 makes errors fatal again.
On Error Resume Next
count = 1 / 0
WScript.Echo "Error", Err.Number, Err.Description
Err.Clear
On Error GoTo 0
WScript.Echo "Still", count

' ---- Control flow ---------------------------------------------------------

' If ... Then ... ElseIf ... Else ... End If, and the one-line form.
Dim score
score = 72
If score >= 90 Then
    WScript.Echo "Grade A"
ElseIf score >= 70 Then
    WScript.Echo "Grade B"
Else
    WScript.Echo "Grade C"
End If
If score > 50 Then WScript.Echo "Passed" Else WScript.Echo "Failed"

' Select Case with values, lists and Case Else.
Select Case score \ 10
    Case 9, 10: WScript.Echo "Excellent"
    Case 7, 8:  WScript.Echo "Good"
    Case Else:  WScript.Echo "Keep going"
End Select

' For ... To ... Step ... Next; Exit For leaves the innermost loop only.
Dim i, j, line
For i = 1 To 3
    line = ""
    For j = 10 To 50 Step 10
        If j > i * 20 Then Exit For
        line = line & j & " "
    Next
    WScript.Echo "Row", i & ":", line
Next

' Do [While|Until] ... Loop [While|Until], and While ... Wend.
i = 1
Do While i < 100
    i = i * 3
Loop
WScript.Echo "First power of 3 from 100:", i
Do
    i = i - 40
Loop Until i < 0
While i < 0: i = i + 7: Wend
WScript.Echo "Then", i

' ---- Arrays -----------------------------------------------------------------

' Fixed arrays (Dim), dynamic ones (ReDim, ReDim Preserve), several dimensions.
Dim answers(4), grid(1, 2), students()
answers(0) = "A": answers(4) = "D"
grid(1, 2) = "corner"
ReDim students(1)
students(0) = "Ada": students(1) = "Ben"
ReDim Preserve students(2)
students(2) = "Cleo"
WScript.Echo "Answers:", UBound(answers) + 1, "Grid:", UBound(grid, 1) + 1, "x", UBound(grid, 2) + 1, grid(1, 2)

' For Each walks an array; Split and Join turn text into arrays and back.
Dim student
For Each student In students
    WScript.Stdout.Write student & ";"
Next
WScript.StdOut.WriteLine
WScript.Echo Join(Split("a,b,c", ","), " + "), Join(Array(1, 2, 3), "-")

' ---- Procedures -------------------------------------------------------------

' Arguments are ByRef unless declared ByVal: a Sub can change its caller's variable.
Sub AddBonus(points, ByVal bonus)
    points = points + bonus
    bonus = 0
End Sub

' A Function returns what is assigned to its name; Exit Function leaves early.
Function Letter(points)
    Letter = "F"
    If points < 50 Then Exit Function
    Letter = Mid("DCBAA", (points - 50) \ 10 + 1, 1)
End Function

Dim points, bonus
points = 78: bonus = 5
AddBonus points, bonus
WScript.Echo "Points", points, "bonus still", bonus, "letter", Letter(points)
Call AddBonus(points, 10)
WScript.Echo "Points", points, "letter", Letter(points)

' On Error Resume Next inside a procedure holds for that procedure only.
Function SafeRatio(a, b)
    On Error Resume Next
    SafeRatio = a / b
    If Err.Number <> 0 Then SafeRatio = Null
End Function
WScript.Echo "Ratios:", SafeRatio(1, 4), SafeRatio(1, 0)

' ---- With and Erase ----------------------------------------------------------

' With names an object once; .Member inside the block reads it.
With WScript.StdOut
    .Write "Written "
    .WriteLine "with With"
End With

' Erase empties a fixed array's elements and lets a dynamic array go.
Dim marks(2)
marks(0) = 9: marks(1) = 7
Erase marks
WScript.Echo "After Erase:", UBound(marks), IsEmpty(marks(0)), -3 ^ 2, False Imp Null

' ---- Dates and code as text --------------------------------------------------

' Dates count days: adding a number moves the date; DateAdd and DateDiff know months.
Dim due
due = DateSerial(2026, 1, 31) + TimeSerial(9, 30, 0)
WScript.Echo "Due", due, "then", DateAdd("m", 1, due), "days between:", DateDiff("d", due, due + 14)
WScript.Echo FormatDateTime(due, vbLongDate), Weekday(due) = vbSaturday, FormatNumber(1234.5), FormatPercent(0.25, 0)

' Eval reads an expression, Execute runs statements, ExecuteGlobal declares for the whole script.
ExecuteGlobal "Function Square(n): Square = n * n: End Function"
Dim squared
Execute "squared = Square(7)"
WScript.Echo "Eval:", Eval("squared + 1"), Eval("squared = 49")

' ---- Classes ----------------------------------------------------------------

' A class bundles variables and procedures; New makes an instance and Set
' keeps it. Public members are seen from outside, Private ones only from
' inside (Me is the instance itself). Property Get, Let and Set look like a
' variable to the caller; the Default member is the instance's plain value.
' Class_Initialize runs at New, Class_Terminate when the last reference goes
' (here: for Set both = Nothing, and for first and second at the script's end).
Class Tally
    Public Title
    Private marks

    Private Sub Class_Initialize()
        marks = 0
    End Sub

    Private Sub Class_Terminate()
        WScript.Echo "Tally", Title, "closed at", marks
    End Sub

    Public Sub Add(n)
        marks = marks + Checked(n)
    End Sub

    Private Function Checked(n)
        If n < 0 Then Checked = 0 Else Checked = n
    End Function

    Public Default Property Get Total()
        Total = marks
    End Property

    Public Property Let Total(value)
        If value < 0 Then Exit Property
        marks = value
    End Property

    ' Instances go to and come back from procedures as objects.
    Public Function Merged(other)
        Set Merged = New Tally
        Merged.Title = Title & "+" & other.Title
        Merged.Total = Me.Total + other.Total
    End Function
End Class

Dim first, second, both
Set first = New Tally
first.Title = "first"
first.Add 5: first.Add -2: first.Add 4
Set second = New Tally
second.Title = "second"
second.Total = 10
Set both = first.Merged(second)
WScript.Echo "Tally", both.Title, both, TypeName(both)
With second
    .Add 1
    WScript.Echo "With:", .Title, .Total
End With
Set both = Nothing

' ---- More built-ins ---------------------------------------------------------

Const Title = "  Quiz results  "
WScript.Echo "[" & Trim(Title) & "]", LCase(Title), InStr(Title, "res"), InStrRev("a.b.c", ".")
WScript.Echo Round(2.5), Round(3.14159, 2), Int(-2.5), Fix(-2.5), Abs(-7), CInt("42") + 1
WScript.Echo TypeName(students), VarType(students), IsArray(students), StrComp("abc", "ABC", vbTextCompare)
WScript.Echo "Run at", TypeName(Now), "after", Timer >= 0
