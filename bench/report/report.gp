# Renders the quality report from the data that `vq_compare --report DATA`
# writes. Called by scripts/report.sh as
#   gnuplot -e "data='DATA'; out='OUT'" report.gp
load data.'/meta.gp'

inNyq = inRate / 2.0
outNyq = outRate / 2.0
lowerNyq = (inRate < outRate ? inRate : outRate) / 2.0
pairTitle = sprintf('%d -> %d Hz', inRate, outRate)
cols = 4
rows = int((nContenders + cols - 1) / cols)
fontName = 'DejaVu Sans'
# Ours in black, the peers in distinct colours.
colours = 'black #e41a1c #377eb8 #4daf4a #984ea3 #ff7f00 #a6a600 #a65628 #f781bf #00bfc4 #7f7f7f #1b9e77 #d95f02 #7570b3'
colour(i) = word(colours, (i - 1) % words(colours) + 1)

# Colour scale of the spectra: black at -180 dB up to white at 0 dB.
set palette defined (-180 "black", -150 "#1a0a5e", -120 "#2a3fc0", -90 "#1aa0a0", \
                     -60 "#30c030", -30 "#e0e020", -10 "#e03010", 0 "white")

# --- Sweep spectrograms -------------------------------------------------------
set terminal pngcairo size 1800, 430 * rows font fontName.',10'
set output out.'/sweep.png'
set multiplot layout rows, cols title sprintf('Linear sweep 0 to %.0f Hz at -1 dBFS, %s: output spectrogram (Kaiser 2048)', inNyq, pairTitle) font fontName.',14'
set xrange [0:sweepSeconds]
set yrange [0:outNyq / 1000.0]
set cbrange [-180:0]
set xlabel 'time (s)'
set ylabel 'kHz'
unset key
do for [i = 1:nContenders] {
  set title Names[i]
  plot data.'/sweep_'.i.'.bin' binary matrix using 2:($1 / 1000.0):3 with image
}
unset multiplot

set terminal pngcairo size 1000, 700 font fontName.',11'
set output out.'/sweep_ours.png'
set title sprintf('%s, %s: sweep spectrogram', Names[1], pairTitle)
set colorbox
set cblabel 'dB'
plot data.'/sweep_1.bin' binary matrix using 2:($1 / 1000.0):3 with image
unset cblabel

# --- Frequency response -------------------------------------------------------
reset
set terminal pngcairo size 1600, 700 font fontName.',11'
set output out.'/response.png'
set multiplot layout 1, 2 title sprintf('Frequency response, %s (sine levels; above the output Nyquist frequency: total output)', pairTitle) font fontName.',14'
set grid
set key bottom left font fontName.',9'
set xlabel sprintf('frequency / lower Nyquist frequency (%.0f Hz)', lowerNyq)
set ylabel 'dB'
set title 'passband edge'
set xrange [0.6:1.0]
set yrange [-3.5:0.5]
plot for [i = 1:nContenders] data.'/response.dat' using 2:(column(i + 2)) with lines \
     lw (i == 1 ? 3 : 1.3) lc rgb colour(i) title Names[i]
set title 'whole range'
set xrange [0:*]
set yrange [-200:10]
set key bottom left
plot for [i = 1:nContenders] data.'/response.dat' using 2:(column(i + 2)) with lines \
     lw (i == 1 ? 3 : 1.3) lc rgb colour(i) title Names[i]
unset multiplot

# --- Impulse response ---------------------------------------------------------
reset
set terminal pngcairo size 1800, 330 * rows font fontName.',10'
set output out.'/impulse.png'
set multiplot layout rows, cols title sprintf('Impulse response, %s (output samples around the peak)', pairTitle) font fontName.',14'
set grid
unset key
set xrange [-48:48]
set yrange [-0.25:0.65]
do for [i = 1:nContenders] {
  set title Names[i]
  plot data.'/impulse.dat' using 1:(column(i + 1)) with linespoints pt 7 ps 0.4 lc rgb '#1040a0'
}
unset multiplot

# --- 997 Hz tone spectrum -----------------------------------------------------
reset
set terminal pngcairo size 1800, 330 * rows font fontName.',10'
set output out.'/tone.png'
set multiplot layout rows, cols title sprintf('997 Hz at -6 dBFS, %s: output spectrum (Kaiser 65536)', pairTitle) font fontName.',14'
set grid
unset key
set xrange [0:outNyq / 1000.0]
set yrange [-200:0]
set xlabel 'kHz'
set ylabel 'dB'
do for [i = 1:nContenders] {
  set title Names[i]
  plot data.'/tone.dat' using ($1 / 1000.0):(column(i + 1)) with lines lc rgb '#1040a0'
}
unset multiplot
