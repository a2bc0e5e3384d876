Class Node
    Public Value, Next_
    Private hidden
    Private Sub Class_Initialize()
        hidden = 1
        Set Next_ = Nothing
    End Sub
    Private Sub Class_Terminate()
        WScript.Echo "gone", Value
    End Sub
    Public Default Property Get Item(i)
        Item = Value & i
    End Property
    Property Let Item(i, v)
        Value = v
    End Property
    Property Set Link(o)
        Set Next_ = o
    End Property
    Property Get Link()
        If Next_ Is Nothing Then Exit Property
        Set Link = Next_
    End Property
    Function Count()
        If Next_ Is Nothing Then Count = 1 Else Count = 1 + Next_.Count()
    End Function
    Sub Self(ByRef o)
        Set o = Me
        hidden = hidden + 1
    End Sub
End Class
Set a = New Node
a(1) = "x"
Set a.Link = New Node
a.Link.Value = 2
WScript.Echo a(3), a.Count(), TypeName(a), a Is a.Link
a.Self b
With b
    .Value = .Value & "!"
    WScript.Echo .Item(0)
End With
' c holds a; d holds itself: a cycle, freed at the end without Class_Terminate
Set c = New Node
Set c.Next_ = a
Set d = New Node
Set d.Link = d
On Error Resume Next
x = a.hidden
y = New Missing
Set a = Nothing
