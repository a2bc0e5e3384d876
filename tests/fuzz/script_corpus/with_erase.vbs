With WScript.StdOut
    .Write "a"
    With WScript.StdErr
        .WriteLine .Write("b")
    End With
    .WriteLine
End With
With Err
    .Number = 5
    x = .Description & .Source
    .Clear
End With
Dim a(2), b()
a(1) = Array(1, 2)
Erase a
ReDim b(3)
Erase b, a
Sub S()
    With WScript.Arguments
        n = .Count
        Exit Sub
    End With
End Sub
If False Then
    Function Hidden(len)
        Hidden = len ^ -2
    End Function
End If
S
x = Hidden(-3) Imp Null Or &hFFFF& And Null
