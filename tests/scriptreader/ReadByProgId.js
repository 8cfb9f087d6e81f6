// The script reader as a script meets it: created by ProgID, it tells a
// value's variant type.
//   cscript //nologo ReadByProgId.js
// The last line is "READER <VarType of 1.5>" or "NO READER <code>".
var result;
try {
  var reader = new ActiveXObject("DOZororaviv.ArrayReader");
  result = "READER " + reader.VarType(1.5);
} catch (e) {
  result = "NO READER " + (e.number >>> 0).toString(16);
}
WScript.Echo(result);
