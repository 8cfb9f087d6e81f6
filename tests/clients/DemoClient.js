// The Windows demo's script client: streams a signal through the server's
// resampler with DoBlock, block by block, then flushes, as a script host
// would.
//   cscript //nologo DemoClient.js IN.txt INRATE OUTRATE BLOCK OUT.txt
// IN.txt holds one sample a line as its IEEE bit pattern (an unsigned
// integer), so that the samples reach the script exactly; OUT.txt receives
// the outputs the same way, read through the script reader
// (DOZororaviv.ArrayReader). The last line printed is "CLIENT OK" or
// "CLIENT FAILED".

function say(text) { WScript.Echo(text); }

// A single's value from its bit pattern, with exact arithmetic only.
function fromBits(u) {
  var sign = u >= 2147483648 ? -1 : 1;
  if (sign < 0) u -= 2147483648;
  var exponent = Math.floor(u / 8388608), fraction = u - exponent * 8388608;
  var value = exponent == 0 ? fraction / 8388608 : 1 + fraction / 8388608;
  var e = exponent == 0 ? -126 : exponent - 127;
  for (; e > 0; e--) value *= 2;
  for (; e < 0; e++) value /= 2;
  return sign * value;
}

function run(args) {
  var fso = new ActiveXObject("Scripting.FileSystemObject");
  var reader = new ActiveXObject("DOZororaviv.ArrayReader");
  var lines = fso.OpenTextFile(args(0), 1).ReadAll().split("\n");
  var samples = [];
  for (var i = 0; i < lines.length; i++)
    if (lines[i].length > 0 && lines[i] != "\r") samples.push(fromBits(parseInt(lines[i], 10)));
  var block = Number(args(3));

  var r = new ActiveXObject("DOZororaviv.VQAbitraryResampler");
  r.Initialize(Number(args(1)), Number(args(2)), block);
  var out = fso.CreateTextFile(args(4), true);
  var written = 0;
  for (var at = 0; ; ) {
    var n = Math.min(block, samples.length - at);
    var d = new ActiveXObject("Scripting.Dictionary");
    for (var k = 0; k < n; k++) d.Add("k" + k, samples[at + k]);
    var bits = new VBArray(reader.Bits(r.DoBlock(d.Items()))).toArray();
    for (var k = 0; k < bits.length; k++) out.WriteLine(String(bits[k]));
    written += bits.length;
    if (n == 0) break;   // that was the flush
    at += n;
  }
  out.Close();
  say(samples.length + " samples in, " + written + " out");
}

try {
  if (WScript.Arguments.length != 5) throw new Error("usage: DemoClient.js IN.txt INRATE OUTRATE BLOCK OUT.txt");
  run(WScript.Arguments);
  say("CLIENT OK");
} catch (e) {
  say("FAIL " + (e.number >>> 0).toString(16) + " " + (e.description || e.message));
  say("CLIENT FAILED");
}
