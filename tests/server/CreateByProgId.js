// Creates the resampler by ProgID, as a script host of one architecture sees
// the registration, and configures it:
//   cscript //nologo CreateByProgId.js
// cscript reports no script error under Wine, so the last line says how it
// went: "CREATED <shortest block>" or "NOT CREATED <reason>".
var result;
try {
  var r = new ActiveXObject("DOZororaviv.VQAbitraryResampler");
  r.Initialize(44100, 48000, 1024);
  result = "CREATED " + r.GetMinimumNofInputSamples(0);
} catch (e) {
  result = "NOT CREATED " + (e.number >>> 0).toString(16);
}
WScript.Echo(result);
