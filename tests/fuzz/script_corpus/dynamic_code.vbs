x = 3
WScript.Echo Eval("x * 2"), Eval("x = 3")
Execute "y = x + 1: WScript.Echo y"
ExecuteGlobal "Function Twice(n): Twice = 2 * n: End Function"
WScript.Echo Twice(y)
On Error Resume Next
Execute "If"
z = Eval("1 +")
Function Deep(n)
    Deep = Eval("Deep(" & (n + 1) & ")")
End Function
z = Deep(1)
WScript.Echo Err.Number
