Option Explicit
Dim i, j, s, a(2), b()
s = 0
For i = 1 To 10 Step 3: s = s + i: Next
WScript.Echo "for", s, i
For i = 3 To 1 Step -1
  If i = 2 Then
    WScript.Echo "two"
  ElseIf i = 3 Then
    WScript.Echo "three"
  Else
    WScript.Echo "other"
  End If
Next
If s > 5 Then WScript.Echo "big" Else WScript.Echo "small"
If s > 50 Then WScript.Echo "x": WScript.Echo "y" Else WScript.Echo "z": WScript.Echo "w"
Select Case s
  Case 1, 2: WScript.Echo "no"
  Case 22
    WScript.Echo "yes"
  Case Else
    WScript.Echo "else"
End Select
a(0) = "x": a(2) = 5
WScript.Echo a(0), a(1), a(2)
ReDim b(3)
b(3) = "last"
ReDim Preserve b(5)
WScript.Echo b(3)
For Each j In a
  WScript.Echo "each", j
Next
i = 0
Do While i < 3: i = i + 1: Loop
WScript.Echo "do", i
Do
  i = i - 1
  If i = 1 Then Exit Do
Loop Until i < 0
WScript.Echo "do2", i
While i < 5: i = i + 1: Wend
WScript.Echo "wend", i
Sub Inc(x)
  x = x + 1
End Sub
Sub IncV(ByVal x)
  x = x + 1
End Sub
Function Fact(n)
  If n <= 1 Then Fact = 1: Exit Function
  Fact = n * Fact(n - 1)
End Function
Inc i
WScript.Echo "inc", i
IncV i
WScript.Echo "incv", i
Inc (i)
WScript.Echo "paren", i
Call Inc(i)
WScript.Echo "call", i
WScript.Echo Fact(10)
Const Pi = 3.14
WScript.Echo Pi
For i = 1 To 3
  For j = 1 To 3
    If j = 2 Then Exit For
    WScript.Echo i, j
  Next
Next
Function Safe()
  On Error Resume Next
  Safe = 1 / 0
  Safe = Err.Number
End Function
WScript.Echo "safe", Safe()
WScript.Echo WScript.Arguments.Count
Function Deep(n)
  Deep = Deep(n + 1)
End Function
WScript.Echo Deep(1)
