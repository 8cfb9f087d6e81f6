// JScript client of the server, run by cscript:
//   cscript //nologo ScriptClient.js RCOUNT RSUM ICOUNT ISUM UCOUNT USUM
// Creates each object by ProgID, streams the test tone through DoBlock in
// blocks and compares the output count and checksum with the expected
// values. JScript has no SAFEARRAY of its own: blocks are made with
// Scripting.Dictionary.Items() (string keys), and results are read through
// the script reader (DOZororaviv.ArrayReader). cscript reports no script error
// under Wine, so the last line says how it went: "CLIENT OK" or "CLIENT FAILED".

var kLength = 12000;                            // samples of the tone
var kBlocks = [1024, 700, 333, 1000, 511];       // block lengths, repeated
var kVarTypeR4Array = 0x2004;
var failed = false;

function say(text) { WScript.Echo(text); }
function fail(text) { say("FAIL " + text); failed = true; }

// A tone of 44100 * 23 / 1024 Hz, a parabola per half period: exact in
// binary, so every engine computes the same samples.
function tone(i) {
  var x = ((i * 23) % 1024) / 1024;
  return x < 0.5 ? 8 * x * (0.5 - x) : -8 * (x - 0.5) * (1 - x);
}

function makeArray(values) {
  var d = new ActiveXObject("Scripting.Dictionary");
  for (var k = 0; k < values.length; k++) d.Add("k" + k, values[k]);
  return d.Items();
}

function toneBlock(first, count) {
  var v = [];
  for (var i = 0; i < count; i++) v.push(tone(first + i));
  return v;
}

// Adler-style sum over the 16-bit halves of every sample's bit pattern.
function Checksum() { this.a = 1; this.b = 0; this.count = 0; }
Checksum.prototype.add = function (bits) {
  for (var i = 0; i < bits.length; i++) {
    var hi = Math.floor(bits[i] / 65536), lo = bits[i] - hi * 65536;
    this.a = (this.a + lo) % 65521; this.b = (this.b + this.a) % 65521;
    this.a = (this.a + hi) % 65521; this.b = (this.b + this.a) % 65521;
  }
  this.count += bits.length;
};
Checksum.prototype.value = function () { return this.b * 65536 + this.a; };

var reader = new ActiveXObject("DOZororaviv.ArrayReader");

// Reads a result array: checks its type and lower bound, adds it to sum.
function take(result, sum, lowerBound, what) {
  var type = reader.VarType(result);
  if (type != kVarTypeR4Array) { fail(what + ": result type " + type); return 0; }
  var values = new VBArray(reader.Values(result));
  var bits = new VBArray(reader.Bits(result)).toArray();
  if (bits.length > 0 && values.lbound(1) != lowerBound) fail(what + ": lower bound " + values.lbound(1));
  sum.add(bits);
  return bits.length;
}

function report(name, sum, expectCount, expectSum) {
  var line = name + " count=" + sum.count + " checksum=" + sum.value();
  if (sum.count != Number(expectCount) || sum.value() != Number(expectSum))
    fail(line + " (expected count=" + expectCount + " checksum=" + expectSum + ")");
  else
    say("PASS " + line);
}

function runResampler(expectCount, expectSum) {
  var r = new ActiveXObject("DOZororaviv.VQAbitraryResampler");
  r.Initialize(44100, 48000, 1024);
  var minimum = r.GetMinimumNofInputSamples(0), maximum = r.GetMaximumNofOutputSamples(1024);
  if (!(minimum > 0 && minimum <= 1024 && maximum > 1024)) fail("resampler counts " + minimum + ", " + maximum);
  var sum = new Checksum();
  for (var at = 0, b = 0; at < kLength; b++) {
    var n = Math.min(kBlocks[b % kBlocks.length], kLength - at);
    take(r.DoBlock(makeArray(toneBlock(at, n))), sum, 1, "resampler block " + b);
    at += n;
  }
  take(r.DoBlock(makeArray([])), sum, 1, "resampler flush");
  report("resampler", sum, expectCount, expectSum);
}

// Positions 0.75 apart, streamed: each block gets the positions in reach and
// one past its end, whose 0.0 is dropped but which carries the block's tail
// into the next.
function runInterpolator(expectCount, expectSum) {
  var o = new ActiveXObject("DOZororaviv.VQInterpolate");
  var sum = new Checksum();
  var t = 0;
  for (var at = 0, b = 0; at < kLength; b++) {
    var n = Math.min(kBlocks[b % kBlocks.length], kLength - at);
    var positions = [];
    for (; t < n - 7; t += 0.75) positions.push(t);
    positions.push(n);
    var result = o.DoBlock(makeArray(toneBlock(at, n)), makeArray(positions));
    var type = reader.VarType(result);
    if (type != kVarTypeR4Array) { fail("interpolator result type " + type); break; }
    var bits = new VBArray(reader.Bits(result)).toArray();
    if (bits.length != positions.length || bits[bits.length - 1] != 0) fail("interpolator block " + b);
    bits.pop();
    sum.add(bits);
    t -= n;
    at += n;
  }
  report("interpolator", sum, expectCount, expectSum);
}

function runUpSampler(expectCount, expectSum) {
  var u = new ActiveXObject("DOZororaviv.UpSampler");
  u.Initialize();
  var taps = u.GetMinimumNofInputSamples();
  if (taps != 49) fail("up-sampler GetMinimumNofInputSamples " + taps);
  var sum = new Checksum();
  for (var at = 0, b = 0; at < kLength; b++) {
    var n = Math.min(kBlocks[b % kBlocks.length], kLength - at);
    take(u.DoBlock(makeArray(toneBlock(at, n))), sum, 1, "up-sampler block " + b);
    at += n;
  }
  report("up-sampler", sum, expectCount, expectSum);
}

var args = WScript.Arguments;
if (args.length != 6) {
  fail("usage: ScriptClient.js RCOUNT RSUM ICOUNT ISUM UCOUNT USUM");
} else {
  var steps = [[runResampler, 0], [runInterpolator, 2], [runUpSampler, 4]];
  for (var s = 0; s < steps.length; s++) {
    try {
      steps[s][0](args(steps[s][1]), args(steps[s][1] + 1));
    } catch (e) {
      fail("script error " + (e.number >>> 0).toString(16) + " " + e.description);
    }
  }
}
say(failed ? "CLIENT FAILED" : "CLIENT OK");
