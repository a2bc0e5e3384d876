' Reads a class list (CSV: id,last,first,score), keeps one row per student
' id in a dictionary and writes the graded list (id,name,score,grade) in the
' order the students first appear. Each student is an object of the script's
' own class, which knows its grade.
'
'   tshost run examples/scripts/grades.vbs CLASSLIST.csv GRADED.csv
'
' A later row for the same id replaces the score of the earlier one; a row
' without a score is graded "-". Needs Scripting.FileSystemObject and
' Scripting.Dictionary (libTsScripting.so) registered.
Option Explicit

Const ForReading = 1
Dim args, fso, students, source, target, header, fields, id, line, count, entry
Set args = WScript.Arguments
If args.Count <> 2 Then
    WScript.StdErr.WriteLine "usage: grades.vbs CLASSLIST.csv GRADED.csv"
    WScript.Quit 2
End If

' One student of the list: the name and score read, and the grade they give.
Class Student
    Public Name, Score

    ' "-" for a student without a score.
    Public Property Get Grade()
        If Score = "" Then
            Grade = "-"
        ElseIf CDbl(Score) >= 90 Then
            Grade = "A"
        ElseIf CDbl(Score) >= 75 Then
            Grade = "B"
        ElseIf CDbl(Score) >= 60 Then
            Grade = "C"
        Else
            Grade = "F"
        End If
    End Property

    ' The student's line of the graded list.
    Public Function CsvLine(id)
        CsvLine = id & "," & Name & "," & Score & "," & Grade
    End Function
End Class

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
            Set entry = New Student
            entry.Name = Trim(fields(2)) & " " & Trim(fields(1))
            entry.Score = Trim(fields(3))
            Set students(id) = entry
        End If
    End If
Loop
source.Close

Set target = fso.CreateTextFile(args(1), True)
target.WriteLine "id,name,score,grade"
count = 0
For Each id In students
    Set entry = students(id)
    target.WriteLine entry.CsvLine(id)
    count = count + 1
Next
target.Close
WScript.Echo count & " students graded into " & fso.GetFileName(args(1))
