// Creates the resampler and the script reader by ProgID, as a script host of
// one architecture sees the registration, converts one block and reads the
// result through the reader:
//   cscript //nologo CreateByProgId.js
// cscript reports no script error under Wine, so the last line says how it
// went: "CREATED <outputs of the block>" or "NOT CREATED <code>".
var result;
try {
  var r = new ActiveXObject("DOZororaviv.VQAbitraryResampler");
  var reader = new ActiveXObject("DOZororaviv.ArrayReader");
  r.Initialize(44100, 48000, 1024);
  var d = new ActiveXObject("Scripting.Dictionary");
  for (var i = 0; i < 1024; i++) d.Add("k" + i, Math.sin(i * 0.0628));
  var out = new VBArray(reader.Values(r.DoBlock(d.Items()))).toArray();
  result = "CREATED " + out.length;
} catch (e) {
  result = "NOT CREATED " + (e.number >>> 0).toString(16);
}
WScript.Echo(result);
