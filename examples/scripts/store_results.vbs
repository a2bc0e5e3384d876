' Grades decoded answer sheets against a quiz on the service and stores the
' results there: one student result per sheet.
'
'   tshost run examples/scripts/store_results.vbs URL USER PASSWORD COURSE QUIZ SHEET...
'
' Each SHEET is one decoded sheet as STUDENT;VERSION;ANSWER1;ANSWER2;...
' with the answers in the order printed on that version of the quiz (an
' empty answer is a question left blank), for example
'
'   tshost run examples/scripts/store_results.vbs https://quiz.example.edu/tessaly/service.php teacher secret \
'       BIO101 042 "4711000123;B;A;B;C" "0815000042;A;E;;C"
'
' `tshost scan --fixed25 --format csv` gives these fields (StudentId,
' QuizVersion, A1 to A25); scripts/demo shows the whole way.
'
' This is the simple version of grading: an answer scores the question's
' points when it equals the question's key, and nothing otherwise. It knows
' nothing of OR questions, penalty points, score modes, questions that marks
' cannot answer or the subjective score, and it does not flag sheets for
' review; tsstation grades by all of the quiz's rules. The script
' prints one line per stored student; a sheet it cannot use (a student who
' is not in the course, a version the quiz does not have, more answers than
' questions) ends it with exit status
' 1 before anything is stored, and so does a refusal by the service, with
' the service's code and text.

args = WScript.Arguments.Count
If args < 6 Then
    WScript.Echo "usage: tshost run store_results.vbs URL USER PASSWORD COURSE QUIZ SHEET..."
    WScript.Quit 2
End If

Set user = CreateObject("TessalyLib.TsUser")
user.ServerURL = WScript.Arguments(0)
user.UserName = WScript.Arguments(1)
user.Password = WScript.Arguments(2)
courseId = WScript.Arguments(3)
quizId = WScript.Arguments(4)

Set quiz = CreateObject("TessalyLib.TsQuiz")
Set response = quiz.InitFromTsService(user, courseId, quizId)
If Not response.IsSuccess Then
    WScript.Echo "The quiz could not be loaded:", response.ErrorCode, response.ErrorText
    WScript.Quit 1
End If

' The students of the course: a sheet with any other id (a mis-marked one)
' would store a result that belongs to nobody.
Set course = CreateObject("TessalyLib.TsCourse")
Set response = course.InitFromTsService(user, courseId)
If Not response.IsSuccess Then
    WScript.Echo "The course could not be loaded:", response.ErrorCode, response.ErrorText
    WScript.Quit 1
End If
Function Enrolled(studentId)
    Enrolled = False
    For s = 0 To course.StudentCount - 1
        If course.Student(s).Id = studentId Then Enrolled = True
    Next
End Function

Sub Unusable(sheet, why)
    WScript.Echo "Sheet """ & sheet & """ " & why & "; nothing was stored."
    WScript.Quit 1
End Sub

Set results = CreateObject("TessalyLib.TsQuizResults")
results.CourseId = courseId
results.QuizId = quizId
For a = 5 To args - 1
    sheet = WScript.Arguments(a)
    fields = Split(sheet, ";")
    If UBound(fields) < 1 Then Unusable sheet, "is not STUDENT;VERSION;ANSWERS"
    If Not Enrolled(fields(0)) Then Unusable sheet, "has the student id """ & fields(0) & """, who is not in course " & courseId
    version = fields(1)
    If Len(version) <> 1 Or InStr(Left("ABCDE", quiz.VersionCount), version) = 0 Then
        Unusable sheet, "has the version """ & version & """, which quiz " & quizId & " does not have"
    End If
    If UBound(fields) - 1 > quiz.QuestionCount Then
        Unusable sheet, "has more answers than the " & quiz.QuestionCount & " questions of quiz " & quizId
    End If

    Set result = CreateObject("TessalyLib.StudentQuizResult")
    result.CourseId = courseId
    result.QuizId = quizId
    result.StudentId = fields(0)
    result.Version = version
    correct = 0
    total = 0
    For n = 1 To UBound(fields) - 1
        answer = fields(n + 1)
        master = quiz.QuestionOrder(version, n)
        If answer <> "" And master > 0 Then
            Set question = quiz.FindQuestion(master)
            points = 0
            If answer = question.Answer Then
                points = question.Points
                correct = correct + 1
            End If
            result.Answer(master) = answer
            result.AnswerPoints(master) = points
            total = total + points
        End If
    Next
    result.CorrectAnswerCount = correct
    result.TotalPoints = total
    If quiz.PossiblePoints > 0 Then result.Percentage = Round(100 * total / quiz.PossiblePoints, 2)
    results.AddStudentQuizResult result
    WScript.Echo "Student " & result.StudentId & ", version " & version & ": " & correct & " correct, " & _
                 total & " of " & quiz.PossiblePoints & " points"
Next

Set response = results.SaveToTsService(user)
If Not response.IsSuccess Then
    WScript.Echo "The results could not be stored:", response.ErrorCode, response.ErrorText
    WScript.Quit 1
End If
WScript.Echo "Stored " & results.Count & " results of quiz " & quizId & " in course " & courseId & "."
