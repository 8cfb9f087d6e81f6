' VBScript client of the server, run by cscript:
'   cscript //nologo ScriptClient.vbs RCOUNT RSUM ICOUNT ISUM UCOUNT USUM
' The same streams as ScriptClient.js, with VBScript's own arrays: passed in
' parentheses (by value, not as a reference to the variable) or as a function
' result. Results are read through the script reader (DOZororaviv.ArrayReader).
' The last line says how it went: "CLIENT OK" or "CLIENT FAILED".
Option Explicit
' Wine's VBScript faults on ReDim of an array declared as "Dim a()": arrays are
' declared as plain variables and sized by ReDim.

Const kLength = 12000
Const kVarTypeR4Array = 8196
Dim kBlocks : kBlocks = Array(1024, 700, 333, 1000, 511)
Dim failed : failed = False
Dim reader

Sub Say(text)
  WScript.Echo text
End Sub

Sub Fail(text)
  Say "FAIL " & text
  failed = True
End Sub

' Stops the current step on a script error and names it.
Function Broken(what)
  Broken = False
  If Err.Number <> 0 Then
    Fail what & ": script error " & Hex(Err.Number) & " " & Err.Description
    Err.Clear
    Broken = True
  End If
End Function

' The tone of ScriptClient.js: exact in binary.
Function Tone(i)
  Dim x : x = ((i * 23) Mod 1024) / 1024
  If x < 0.5 Then
    Tone = 8 * x * (0.5 - x)
  Else
    Tone = -8 * (x - 0.5) * (1 - x)
  End If
End Function

Function ToneBlock(first, count)
  Dim v, i
  ReDim v(count - 1)
  For i = 0 To count - 1
    v(i) = Tone(first + i)
  Next
  ToneBlock = v
End Function

Function BlockLength(b, at)
  BlockLength = kBlocks(b Mod (UBound(kBlocks) + 1))
  If BlockLength > kLength - at Then BlockLength = kLength - at
End Function

' Adler-style sum over the 16-bit halves of every sample's bit pattern.
Dim sumA, sumB, sumCount
Sub StartSum()
  sumA = 1 : sumB = 0 : sumCount = 0
End Sub

Sub AddBits(bits, first, last)
  Dim i, hi, lo
  For i = first To last
    hi = Int(bits(i) / 65536)
    lo = bits(i) - hi * 65536
    sumA = (sumA + lo) Mod 65521 : sumB = (sumB + sumA) Mod 65521
    sumA = (sumA + hi) Mod 65521 : sumB = (sumB + sumA) Mod 65521
  Next
  sumCount = sumCount + (last - first + 1)
End Sub

Function SumValue()
  SumValue = CDbl(sumB) * 65536 + sumA
End Function

Sub Take(result, what)
  Dim t, bits
  t = reader.VarType(result)
  If t <> kVarTypeR4Array Then
    Fail what & ": result type " & t
    Exit Sub
  End If
  bits = reader.Bits(result)
  If UBound(bits) >= LBound(bits) And LBound(bits) <> 1 Then Fail what & ": lower bound " & LBound(bits)
  AddBits bits, LBound(bits), UBound(bits)
End Sub

Sub Report(name, expectCount, expectSum)
  Dim line : line = name & " count=" & sumCount & " checksum=" & SumValue()
  If sumCount <> CDbl(expectCount) Or SumValue() <> CDbl(expectSum) Then
    Fail line & " (expected count=" & expectCount & " checksum=" & expectSum & ")"
  Else
    Say "PASS " & line
  End If
End Sub

Sub RunResampler(expectCount, expectSum)
  On Error Resume Next
  Dim r, minimum, maximum, at, b, n, block, none
  Set r = CreateObject("DOZororaviv.VQAbitraryResampler")
  If Broken("resampler creation") Then Exit Sub
  r.Initialize 44100, 48000, 1024
  minimum = r.GetMinimumNofInputSamples(0)
  maximum = r.GetMaximumNofOutputSamples(1024)
  If Broken("resampler set-up") Then Exit Sub
  If Not (minimum > 0 And minimum <= 1024 And maximum > 1024) Then Fail "resampler counts " & minimum & ", " & maximum
  StartSum
  at = 0 : b = 0
  Do While at < kLength
    n = BlockLength(b, at)
    block = ToneBlock(at, n)
    Take r.DoBlock((block)), "resampler block " & b
    If Broken("resampler block " & b) Then Exit Sub
    at = at + n : b = b + 1
  Loop
  none = Array()
  Take r.DoBlock((none)), "resampler flush"
  If Broken("resampler flush") Then Exit Sub
  Report "resampler", expectCount, expectSum
End Sub

Sub RunInterpolator(expectCount, expectSum)
  On Error Resume Next
  Dim o, t, at, b, n, k, positions, result, bits
  Set o = CreateObject("DOZororaviv.VQInterpolate")
  If Broken("interpolator creation") Then Exit Sub
  StartSum
  t = 0 : at = 0 : b = 0
  Do While at < kLength
    n = BlockLength(b, at)
    ReDim positions(Int((n - 7 - t) / 0.75) + 1)
    k = 0
    Do While t < n - 7
      positions(k) = t : k = k + 1 : t = t + 0.75
    Loop
    positions(k) = n
    ReDim Preserve positions(k)
    result = o.DoBlock(ToneBlock(at, n), (positions))
    If Broken("interpolator block " & b) Then Exit Sub
    If reader.VarType(result) <> kVarTypeR4Array Then
      Fail "interpolator result type " & reader.VarType(result)
      Exit Sub
    End If
    bits = reader.Bits(result)
    If UBound(bits) <> k Or bits(k) <> 0 Then Fail "interpolator block " & b
    AddBits bits, 0, k - 1
    t = t - n : at = at + n : b = b + 1
  Loop
  Report "interpolator", expectCount, expectSum
End Sub

Sub RunUpSampler(expectCount, expectSum)
  On Error Resume Next
  Dim u, taps, at, b, n
  Set u = CreateObject("DOZororaviv.UpSampler")
  If Broken("up-sampler creation") Then Exit Sub
  u.Initialize
  taps = u.GetMinimumNofInputSamples()
  If Broken("up-sampler set-up") Then Exit Sub
  If taps <> 49 Then Fail "up-sampler GetMinimumNofInputSamples " & taps
  StartSum
  at = 0 : b = 0
  Do While at < kLength
    n = BlockLength(b, at)
    Take u.DoBlock(ToneBlock(at, n)), "up-sampler block " & b
    If Broken("up-sampler block " & b) Then Exit Sub
    at = at + n : b = b + 1
  Loop
  Report "up-sampler", expectCount, expectSum
End Sub

On Error Resume Next
Dim args : Set args = WScript.Arguments
If args.Count <> 6 Then
  Fail "usage: ScriptClient.vbs RCOUNT RSUM ICOUNT ISUM UCOUNT USUM"
Else
  Set reader = CreateObject("DOZororaviv.ArrayReader")
  If Not Broken("reader creation") Then
    RunResampler args(0), args(1)
    RunInterpolator args(2), args(3)
    RunUpSampler args(4), args(5)
  End If
End If
If failed Then Say "CLIENT FAILED" Else Say "CLIENT OK"
