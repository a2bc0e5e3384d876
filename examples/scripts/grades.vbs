' Reads a class list (CSV: id,last,first,score), keeps one row per student
' id in a dictionary and writes the graded list (id,name,score,grade) in the
' order the students first appear.
'
'   tshost run examples/scripts/grades.vbs CLASSLIST.csv GRADED.csv
'
' A later row for the same id replaces the score of the earlier one; a row
' without a score is graded "-". Needs Scripting.FileSystemObject and
' Scripting.Dictionary (libTsScripting.so) registered.
Option Explicit

Const ForReading = 1
Dim args, fso, students, source, target, header, fields, id, line, count
Set args = WScript.Arguments
If args.Count <> 2 Then
    WScript.StdErr.WriteLine "usage: grades.vbs CLASSLIST.csv GRADED.csv"
    WScript.Quit 2
End If

Function Grade(score)
    If score = "" Then
        Grade = "-"
    ElseIf CDbl(score) >= 90 Then
        Grade = "A"
    ElseIf CDbl(score) >= 75 Then
        Grade = "B"
    ElseIf CDbl(score) >= 60 Then
        Grade = "C"
    Else
        Grade = "F"
    End If
End Function

Set fso = CreateObject("Scripting.FileSystemObject")
Set students = CreateObject("Scripting.Dictionary")

Set source = fso.OpenTextFile(args(0), ForReading)
header = source.ReadLine
Do Until source.AtEndOfStream
    line = Trim(source.ReadLine)
    If line <> "" Then
        fields = Split(line, ",")
        If UBound(fields) <> 3 Then
            WScript.Echo "Skipped line " & (source.Line - 1) & ": " & line
        Else
            id = Trim(fields(0))
            If students.Exists(id) Then WScript.Echo "Line " & (source.Line - 1) & " replaces the score of " & id
            students(id) = Array(Trim(fields(2)) & " " & Trim(fields(1)), Trim(fields(3)))
        End If
    End If
Loop
source.Close

Set target = fso.CreateTextFile(args(1), True)
target.WriteLine "id,name,score,grade"
count = 0
For Each id In students
    fields = students(id)
    target.WriteLine id & "," & fields(0) & "," & fields(1) & "," & Grade(fields(1))
    count = count + 1
Next
target.Close
WScript.Echo count & " students graded into " & fso.GetFileName(args(1))
