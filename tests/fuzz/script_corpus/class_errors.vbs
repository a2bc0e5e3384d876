Class Failing
    Sub Class_Terminate
        x = 1 / 0
    End Sub
    Public Default Function Run(n)
        If n > 0 Then Run = Run(n - 1) + n
    End Function
End Class
ExecuteGlobal "Class Later: Public v: End Class"
Set l = New Later
l.v = Eval("1 + 2")
Set f = New Failing
WScript.Echo f(10), l.v
On Error Resume Next
x = Me
On Error GoTo 0
Set f = Nothing
