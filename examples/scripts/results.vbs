' Prints the results of a quiz in a course: one line per student with the
' version taken, total points, percentage and the answer to each question
' of the quiz (in master question order, "-" where there is none).
'
'   tshost run examples/scripts/results.vbs URL USER PASSWORD COURSE QUIZ [--csv]
'
' for example
'
'   tshost run examples/scripts/results.vbs https://quiz.example.edu/tessaly/service.php teacher secret BIO101 Q7
'
' With --csv the same goes to standard output as comma-separated values
' with a header line (student, version, total_points, percentage, then one
' column per question, named by its master number); fields holding a comma,
' a double quote or a line break are quoted. When the service refuses the
' results or the quiz, the script says why and ends with exit status 1.

args = WScript.Arguments.Count
csv = False
If args = 6 Then csv = (WScript.Arguments(5) = "--csv")
If Not (args = 5 Or csv) Then
    WScript.Echo "usage: tshost run results.vbs URL USER PASSWORD COURSE QUIZ [--csv]"
    WScript.Quit 2
End If

' The answer to master question `master`, or "-" when the result has none.
Function AnswerOf(result, master)
    On Error Resume Next
    text = result.Answer(master)
    If Err.Number <> 0 Then
        AnswerOf = "-"
    Else
        AnswerOf = text
    End If
End Function

Function Pad(text, width)
    Pad = text
    Do While Len(Pad) < width
        Pad = Pad & " "
    Loop
End Function

Function PadLeft(text, width)
    PadLeft = text
    Do While Len(PadLeft) < width
        PadLeft = " " & PadLeft
    Loop
End Function

Function CsvField(text)
    CsvField = text
    If InStr(text, ",") > 0 Or InStr(text, """") > 0 Or InStr(text, vbCr) > 0 Or InStr(text, vbLf) > 0 Then
        CsvField = """" & Replace(text, """", """""") & """"
    End If
End Function

Sub Refused(what, response)
    WScript.Echo "The " & what & " could not be loaded:", response.ErrorCode, response.ErrorText
    WScript.Quit 1
End Sub

Set user = CreateObject("TessalyLib.TsUser")
user.ServerURL = WScript.Arguments(0)
user.UserName = WScript.Arguments(1)
user.Password = WScript.Arguments(2)

Set results = CreateObject("TessalyLib.TsQuizResults")
Set response = results.InitFromTsService(user, WScript.Arguments(3), WScript.Arguments(4))
If Not response.IsSuccess Then Refused "results", response

' The quiz gives the questions to show answers for.
Set quiz = CreateObject("TessalyLib.TsQuiz")
Set response = quiz.InitFromTsService(user, WScript.Arguments(3), WScript.Arguments(4))
If Not response.IsSuccess Then Refused "quiz", response
questions = quiz.QuestionCount
Dim masters()
ReDim masters(questions)
For q = 0 To questions - 1
    masters(q) = quiz.Question(q).MasterQuestion
Next

If csv Then
    line = "student,version,total_points,percentage"
    For q = 0 To questions - 1
        line = line & "," & masters(q)
    Next
    WScript.Echo line
    For i = 0 To results.Count - 1
        Set result = results.StudentQuizResult(i)
        line = CsvField(result.StudentId) & "," & CsvField(result.Version) & "," & result.TotalPoints & "," & _
               result.Percentage
        For q = 0 To questions - 1
            line = line & "," & CsvField(AnswerOf(result, masters(q)))
        Next
        WScript.Echo line
    Next
    WScript.Quit 0
End If

WScript.Echo "Quiz " & results.QuizId & " of course " & results.CourseId & ": " & results.Count & " students, " & _
             questions & " questions"
width = Len("Student")
For i = 0 To results.Count - 1
    If Len(results.StudentQuizResult(i).StudentId) > width Then width = Len(results.StudentQuizResult(i).StudentId)
Next
WScript.Echo Pad("Student", width) & "  Version  Total  Percent  Answers"
For i = 0 To results.Count - 1
    Set result = results.StudentQuizResult(i)
    answers = ""
    For q = 0 To questions - 1
        If q > 0 Then answers = answers & " "
        answers = answers & masters(q) & ":" & AnswerOf(result, masters(q))
    Next
    WScript.Echo Pad(result.StudentId, width) & "  " & Pad(result.Version, 7) & "  " & _
                 PadLeft(result.TotalPoints, 5) & "  " & PadLeft(result.Percentage, 7) & "  " & answers
Next
