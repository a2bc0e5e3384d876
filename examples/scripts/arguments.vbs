' Takes arguments and returns an exit code, as a scheduled job does.
'
'   tshost run examples/scripts/arguments.vbs 72 45 90 --pass 50
'   echo $?        (the number of scores below the pass mark)
'
' Without scores it prints its usage on standard error and exits with 2.
Option Explicit

Sub Usage()
    WScript.StdErr.WriteLine "usage: " & WScript.ScriptName & " SCORE... [--pass MARK]"
    WScript.Quit 2
End Sub

Dim args, scores(), count, passMark, i
Set args = WScript.Arguments
passMark = 60
count = 0
ReDim scores(args.Count)

i = 0
Do While i < args.Count
    If args(i) = "--pass" Then
        If i + 1 >= args.Count Then Usage
        passMark = CInt(args(i + 1))
        i = i + 1
    ElseIf IsNumeric(args(i)) Then
        scores(count) = CDbl(args(i))
        count = count + 1
    Else
        WScript.StdErr.WriteLine "not a score: " & args(i)
        Usage
    End If
    i = i + 1
Loop
If count = 0 Then Usage

Dim failed, total, score
failed = 0
total = 0
For i = 0 To count - 1
    score = scores(i)
    total = total + score
    If score < passMark Then failed = failed + 1
Next
WScript.Echo count, "scores, average", Round(total / count, 1) & ",", failed, "below", passMark
WScript.Quit failed
