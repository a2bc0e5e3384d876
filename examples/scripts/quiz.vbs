' Prints a quiz of a course: its questions with their answer keys, then the
' order of the questions on every printed version with the key of each.
'
'   tshost run examples/scripts/quiz.vbs URL USER PASSWORD COURSE QUIZ
'
' for example
'
'   tshost run examples/scripts/quiz.vbs https://quiz.example.edu/tessaly/service.php teacher secret BIO101 Q7
'
' Short answers are shown separated by " | "; a choice key whose letters
' combine with "or" (any one of them is right) is marked "(any one)".
' When the service refuses the quiz, the script says why and ends with
' exit status 1.

If WScript.Arguments.Count <> 5 Then
    WScript.Echo "usage: tshost run quiz.vbs URL USER PASSWORD COURSE QUIZ"
    WScript.Quit 2
End If

Function KindOf(questionType)
    Select Case questionType
        Case 1: KindOf = "multiple choice"
        Case 2: KindOf = "true/false"
        Case 3: KindOf = "fill in the blank"
        Case 4: KindOf = "short answer"
        Case 5: KindOf = "essay"
        Case Else: KindOf = "type " & questionType
    End Select
End Function

Function KeyOf(question)
    KeyOf = Replace(question.Answer, vbLf, " | ")
    If question.QuestionType = 1 Or question.QuestionType = 2 Then
        If question.AndOrOperator = 2 And Len(KeyOf) > 1 Then KeyOf = KeyOf & " (any one)"
    End If
    If KeyOf = "" Then KeyOf = "(none)"
End Function

Set user = CreateObject("TessalyLib.TsUser")
user.ServerURL = WScript.Arguments(0)
user.UserName = WScript.Arguments(1)
user.Password = WScript.Arguments(2)

Set quiz = CreateObject("TessalyLib.TsQuiz")
Set response = quiz.InitFromTsService(user, WScript.Arguments(3), WScript.Arguments(4))
If Not response.IsSuccess Then
    WScript.Echo "The quiz could not be loaded:", response.ErrorCode, response.ErrorText
    WScript.Quit 1
End If

WScript.Echo "Quiz " & quiz.Id & ": " & quiz.Title
WScript.Echo "Course " & quiz.CourseId & ", " & quiz.QuestionCount & " questions, " & _
             quiz.PossiblePoints & " points, " & quiz.VersionCount & " versions"

For i = 0 To quiz.QuestionCount - 1
    Set question = quiz.Question(i)
    WScript.Echo question.MasterQuestion & ". " & question.QuestionText
    WScript.Echo "   " & KindOf(question.QuestionType) & ", " & question.Points & " points: " & KeyOf(question)
Next

versions = quiz.VersionCount
If versions > 5 Then versions = 5
For v = 1 To versions
    letter = Mid("ABCDE", v, 1)
    WScript.Echo "Version " & letter & ":"
    For n = 1 To quiz.QuestionCount
        master = quiz.QuestionOrder(letter, n)
        If master > 0 Then
            Set question = quiz.FindQuestion(master)
            WScript.Echo "   " & n & ". question " & master & ": " & KeyOf(question)
        Else
            WScript.Echo "   " & n & ". (no question)"
        End If
    Next
Next
