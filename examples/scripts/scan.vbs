' Scans a batch of answer sheets from an optical mark reader and prints the
' fields of every sheet.
'
'   tshost run examples/scripts/scan.vbs [COMPORT]
'
' opens the reader on COMPORT (1 when not given; `tshost ports` shows what
' each COM number names), starts a batch with READ, decodes each sheet that
' arrives (DataReady) with the form library's TsScannerForm and the
' 25-answer layout of examples/forms/sheet25.form, and ends at the end of the
' batch (EndOfBatch). A reader error (ScanError) or a reader that stops
' answering (Timeout) ends the scan with a message. To try it without a
' reader, start the simulator first:
'
'   tsreadersim --com 3 --sheets examples/forms/sheets25.txt &
'   tshost run examples/scripts/scan.vbs 3

Dim form, sheets, done, failed
form = ""
form = form & "FRM=FS 1 sheet 25" & vbLf
form = form & "FRM=MC N N 1 0 6 2 15 11 C 10 10 0123456789" & vbLf
form = form & "##SID" & vbLf
form = form & "FRM=MC N N 1 0 6 12 15 12 C 1 10 ABCDEFGHIJ" & vbLf
form = form & "##Version" & vbLf
form = form & "FRM=MC N N 1 0 17 3 19 12 L 3 10 0123456789" & vbLf
form = form & "##Quiz" & vbLf
form = form & "FRM=RS N 0 1 21 8 100 2 21 9 90 3 21 10 80 4 21 11 70 5 21 12 60 6 22 8 50 7 22 9 40 8 22 10 30 9 22 11 20 10 22 12 10 11 23 8 9 12 23 9 8 13 23 10 7 14 23 11 6 15 23 12 5 16 24 8 4 17 24 9 3 18 24 10 2 19 24 11 1 20 24 12 0" & vbLf
form = form & "##Score" & vbLf
form = form & "FRM=MC N N 1 0 21 2 21 6 L 1 5 ABCDE" & vbLf
form = form & "##A1" & vbLf
form = form & "FRM=MC N N 1 0 22 2 22 6 L 1 5 ABCDE" & vbLf
form = form & "##A2" & vbLf
form = form & "FRM=MC N N 1 0 23 2 23 6 L 1 5 ABCDE" & vbLf
form = form & "##A3" & vbLf
form = form & "FRM=MC N N 1 0 24 2 24 6 L 1 5 ABCDE" & vbLf
form = form & "##A4" & vbLf
form = form & "FRM=MC N N 1 0 25 2 25 6 L 1 5 ABCDE" & vbLf
form = form & "##A5" & vbLf
form = form & "FRM=MC N N 1 0 26 2 26 6 L 1 5 ABCDE" & vbLf
form = form & "##A6" & vbLf
form = form & "FRM=MC N N 1 0 27 2 27 6 L 1 5 ABCDE" & vbLf
form = form & "##A7" & vbLf
form = form & "FRM=MC N N 1 0 28 2 28 6 L 1 5 ABCDE" & vbLf
form = form & "##A8" & vbLf
form = form & "FRM=MC N N 1 0 29 2 29 6 L 1 5 ABCDE" & vbLf
form = form & "##A9" & vbLf
form = form & "FRM=MC N N 1 0 30 2 30 6 L 1 5 ABCDE" & vbLf
form = form & "##A10" & vbLf
form = form & "FRM=MC N N 1 0 31 2 31 6 L 1 5 ABCDE" & vbLf
form = form & "##A11" & vbLf
form = form & "FRM=MC N N 1 0 32 2 32 6 L 1 5 ABCDE" & vbLf
form = form & "##A12" & vbLf
form = form & "FRM=MC N N 1 0 33 2 33 6 L 1 5 ABCDE" & vbLf
form = form & "##A13" & vbLf
form = form & "FRM=MC N N 1 0 34 2 34 6 L 1 5 ABCDE" & vbLf
form = form & "##A14" & vbLf
form = form & "FRM=MC N N 1 0 35 2 35 6 L 1 5 ABCDE" & vbLf
form = form & "##A15" & vbLf
form = form & "FRM=MC N N 1 0 36 2 36 6 L 1 5 ABCDE" & vbLf
form = form & "##A16" & vbLf
form = form & "FRM=MC N N 1 0 37 2 37 6 L 1 5 ABCDE" & vbLf
form = form & "##A17" & vbLf
form = form & "FRM=MC N N 1 0 38 2 38 6 L 1 5 ABCDE" & vbLf
form = form & "##A18" & vbLf
form = form & "FRM=MC N N 1 0 39 2 39 6 L 1 5 ABCDE" & vbLf
form = form & "##A19" & vbLf
form = form & "FRM=MC N N 1 0 40 2 40 6 L 1 5 ABCDE" & vbLf
form = form & "##A20" & vbLf
form = form & "FRM=MC N N 1 0 41 2 41 6 L 1 5 ABCDE" & vbLf
form = form & "##A21" & vbLf
form = form & "FRM=MC N N 1 0 42 2 42 6 L 1 5 ABCDE" & vbLf
form = form & "##A22" & vbLf
form = form & "FRM=MC N N 1 0 43 2 43 6 L 1 5 ABCDE" & vbLf
form = form & "##A23" & vbLf
form = form & "FRM=MC N N 1 0 44 2 44 6 L 1 5 ABCDE" & vbLf
form = form & "##A24" & vbLf
form = form & "FRM=MC N N 1 0 45 2 45 6 L 1 5 ABCDE" & vbLf
form = form & "##A25" & vbLf

Set decoder = CreateObject("TsScannerLib.TsScannerForm")
decoder.InitFromFormDefinition form

Set reader = WScript.CreateObject("Dextine.Dextine.1", "reader_")
port = 1
If WScript.Arguments.Count > 0 Then port = CInt(WScript.Arguments(0))
reader.ComPort = port
reader.Open = True
If Not reader.Open Then
    WScript.Echo "Cannot open COM" & port & " (status " & Hex(reader.GetCommStatus()) & "); see tshost ports"
    WScript.Quit 1
End If
WScript.Echo "Reader on COM" & port & " is open (type " & reader.OMRType & ")"

sheets = 0
done = False
failed = False
reader.SendCommand "READ"
reader.SetTimeout 20
Do While Not done
    WScript.Sleep 50
Loop
reader.Open = False
WScript.Echo sheets & " sheets scanned"
If failed Then WScript.Quit 1

Sub reader_DataReady()
    Dim data, result, i, answers
    data = reader.Input
    sheets = sheets + 1
    On Error Resume Next
    result = decoder.ProcessScannerData(data, 12)
    If Err.Number <> 0 Then
        WScript.Echo "Sheet " & sheets & ": cannot be read: " & Err.Description
        Err.Clear
        Exit Sub
    End If
    On Error GoTo 0
    answers = ""
    For i = 1 To 25
        answers = answers & decoder.GetField("A" & i)
    Next
    WScript.Echo "Sheet " & sheets & ": student " & decoder.GetField("SID") & ", quiz " & decoder.GetField("Quiz") & _
        ", version " & decoder.GetField("Version") & ", score " & decoder.GetField("Score") & ", answers " & answers
    reader.SetTimeout 20
End Sub

Sub reader_EndOfBatch()
    done = True
End Sub

Sub reader_ScanError()
    WScript.Echo "The reader reported an error; the batch stops here"
    failed = True
    done = True
End Sub

Sub reader_Timeout()
    WScript.Echo "The reader stopped answering"
    failed = True
    done = True
End Sub
