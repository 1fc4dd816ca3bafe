# Bar chart of Korvane against each peer; `data` and `output` come from bench/run.
set terminal pngcairo size 1100,600 noenhanced font ",10"
set output output
set title "Korvane relative to each peer (above 1 = Korvane better; lower-is-better figures turned over)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
# Logarithmic, so that one ratio in the hundreds does not flatten the others, and 2x better and 2x
# worse lie equally far from 1.
set logscale y 2
set yrange [*:*]
set ylabel "ratio (log scale)"
set xtics rotate by -25 scale 0
set grid ytics
set key top right
set arrow from graph 0, first 1 to graph 1, first 1 nohead dashtype 2 linewidth 2
plot data using 2:xtic(1) title "socat", '' using 3 title "rinetd", '' using 4 title "haproxy", '' using 5 title "haproxy (all threads)"
