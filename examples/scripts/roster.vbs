' Lists a teacher's courses and prints one course's class list; can also
' add a student to the course and save it.
'
'   tshost run examples/scripts/roster.vbs URL USER PASSWORD
'   tshost run examples/scripts/roster.vbs URL USER PASSWORD COURSE
'   tshost run examples/scripts/roster.vbs URL USER PASSWORD COURSE add ID FIRST LAST
'
' for example
'
'   tshost run examples/scripts/roster.vbs https://quiz.example.edu/tessaly/service.php teacher secret ALG1
'
' Nothing is changed on the service unless "add" is given: the class list
' may be a real one. Saving sends each student's id, last and first name;
' the service keeps what it already knows of the others.
Option Explicit

Dim args, user, list, course, response, i
Set args = WScript.Arguments
If args.Count <> 3 And args.Count <> 4 And args.Count <> 8 Then Usage
If args.Count = 8 Then
    If LCase(args(4)) <> "add" Then Usage
End If

Set user = CreateObject("TessalyLib.TsUser")
user.ServerURL = args(0)
user.UserName = args(1)
user.Password = args(2)

' The list holds ids and titles; reading them costs no further request.
Set list = CreateObject("TessalyLib.TsCourseList")
Set response = list.InitFromTsService(user)
CheckResponse response
WScript.Echo "Courses of " & user.UserName & ": " & list.Count
For i = 0 To list.Count - 1
    WScript.Echo "  " & Pad(list.CourseId(i), 12) & list.CourseTitle(i)
Next
If args.Count = 3 Then WScript.Quit 0

Set course = CreateObject("TessalyLib.TsCourse")
Set response = course.InitFromTsService(user, args(3))
CheckResponse response

If args.Count = 8 Then
    Dim student
    Set student = CreateObject("TessalyLib.TsStudent")
    student.Id = args(5)
    student.FirstName = args(6)
    student.LastName = args(7)
    course.AddStudent student
    Set response = course.SaveToTsService(user)
    CheckResponse response
    WScript.Echo ""
    WScript.Echo "Added " & student.Id & " to " & course.Id & " and saved."
    ' Loaded again: the list as the service now keeps it.
    Set response = course.InitFromTsService(user, args(3))
    CheckResponse response
End If

PrintClassList course

Sub PrintClassList(course)
    Dim i, s
    WScript.Echo ""
    WScript.Echo course.Id & "  " & course.Title & "  (" & course.StudentCount & " students)"
    WScript.Echo Pad("Id", 10) & Pad("Last name", 20) & Pad("First name", 16) & "Initial"
    WScript.Echo String(53, "-")
    For i = 0 To course.StudentCount - 1
        Set s = course.Student(i)
        WScript.Echo Pad(s.Id, 10) & Pad(s.LastName, 20) & Pad(s.FirstName, 16) & s.Initial
    Next
End Sub

' The text followed by blanks up to the width (at least one blank).
Function Pad(text, width)
    If Len(text) < width Then
        Pad = text & Space(width - Len(text))
    Else
        Pad = text & " "
    End If
End Function

' A failed exchange ends the script with the service's code and text.
Sub CheckResponse(response)
    If Not response.IsSuccess Then
        WScript.Echo "The service answered " & response.ErrorCode & ": " & response.ErrorText
        WScript.Quit 1
    End If
End Sub

Sub Usage()
    WScript.Echo "usage: tshost run roster.vbs URL USER PASSWORD [COURSE [add ID FIRST LAST]]"
    WScript.Quit 2
End Sub
