# Turns the figures of bench/run (forwarder, case, figure, value; one line per run) into the Markdown
# report on standard output and the chart's data file `chart`: medians, Korvane's ratios, the targets.
BEGIN {
  split("direct socat rinetd haproxy haproxy-all korvane", forwarders, " ")
  split("socat rinetd haproxy haproxy-all", peers, " ")
  forwarderCount = 6
  peerCount = 4
  rows = 0
  row("stream", "mib_per_s", "1 stream, MiB/s each way", "higher")
  row("stream", "cpu_s_per_gib", "1 stream, CPU s per GiB forwarded", "lower")
  row("streams100", "mib_per_s", "100 streams at once, MiB/s in all", "higher")
  row("streams500", "mib_per_s", "500 streams at once, MiB/s in all", "higher")
  row("rate", "per_s", "connections per second (50 clients)", "higher")
  row("rate", "errors", "connections failed (median per run)", "lower")
  row("latency", "p50_us", "1-byte round trip p50, µs", "lower")
  row("latency", "p99_us", "1-byte round trip p99, µs", "lower")
  row("exchange1400", "p50_us", "1400-byte request and response p50, µs", "lower")
  row("exchange1400", "p99_us", "1400-byte request and response p99, µs", "lower")
  row("exchange16k", "p50_us", "16 KiB request and response p50, µs", "lower")
  row("exchange16k", "p99_us", "16 KiB request and response p99, µs", "lower")
  row("memory", "kib_per_tunnel", "KiB per idle tunnel", "lower")
}

function row(c, figure, label, better) {
  rows++
  keys[rows] = c SUBSEP figure
  labels[rows] = label
  betters[rows] = better
}

{ count[$1, $2, $3]++; values[$1, $2, $3, count[$1, $2, $3]] = $4; if ($3 == "failed") failures[$1, $2] = 1 }

function median(forwarder, key,    n, i, j, v, sorted) {
  n = count[forwarder, key]
  if (n == 0) return ""
  for (i = 1; i <= n; i++) sorted[i] = values[forwarder, key, i] + 0
  for (i = 2; i <= n; i++) { v = sorted[i]; for (j = i - 1; j >= 1 && sorted[j] > v; j--) sorted[j + 1] = sorted[j]; sorted[j + 1] = v }
  return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
}

function ratio(key, peer,    k, p) {
  k = median("korvane", key); p = median(peer, key)
  if (k == "" || p == "" || p == 0) return ""
  return k / p
}

function shown(value) { return value == "" ? "–" : sprintf(value >= 100 ? "%.0f" : "%.3g", value) }

function target(text, key, peer, limit, atLeast,    r, met) {
  if (peer == "") r = median("korvane", key); else r = ratio(key, peer)
  met = r == "" ? "no figure" : ((atLeast ? r >= limit : r <= limit) ? "met" : "**not met**")
  printf "| %s | %s | %s |\n", text, shown(r), met
}

END {
  printf "# Korvane side by side with socat, rinetd and haproxy (one thread and all threads)\n\n"
  printf "Measured %s on a machine with %d CPUs, %s mode (%s), %d runs of each case, medians shown. All forwarders ran on 127.0.0.1 with the same load tool (bench/load) and the same data, every byte checked. \"direct\" is the load tool without a forwarder; haproxy runs once with one thread and once with one thread per CPU.\n\n", date, cpus, mode, sizes, repetitions
  printf "## Figures\n\n| case | better | direct | socat | rinetd | haproxy | haproxy (all threads) | Korvane |\n|---|---|---|---|---|---|---|---|\n"
  for (r = 1; r <= rows; r++) {
    line = "| " labels[r] " | " betters[r]
    for (f = 1; f <= forwarderCount; f++) line = line " | " shown(median(forwarders[f], keys[r]))
    print line " |"
  }
  printf "\n## Korvane's ratio to each peer (Korvane / peer)\n\n| case | better | socat | rinetd | haproxy | haproxy (all threads) |\n|---|---|---|---|---|---|\n"
  for (r = 1; r <= rows; r++) {
    if (keys[r] ~ /errors/) continue
    line = "| " labels[r] " | " betters[r]
    chartLine = "\"" labels[r] "\""
    for (p = 1; p <= peerCount; p++) {
      value = ratio(keys[r], peers[p])
      line = line " | " shown(value)
      # The chart shows how much better Korvane is: a lower-is-better ratio is turned over.
      chartLine = chartLine " " (value == "" || value == 0 ? 0 : (betters[r] == "higher" ? value : 1 / value))
    }
    print line " |"
    print chartLine > chart
  }
  printf "\n## Targets\n\n| target | measured | |\n|---|---|---|\n"
  target("100 streams: at least 1.0x socat", "streams100" SUBSEP "mib_per_s", "socat", 1.0, 1)
  target("100 streams: at least 1.0x haproxy (all threads)", "streams100" SUBSEP "mib_per_s", "haproxy-all", 1.0, 1)
  target("500 streams: at least 1.0x socat", "streams500" SUBSEP "mib_per_s", "socat", 1.0, 1)
  target("500 streams: at least 1.0x haproxy (all threads)", "streams500" SUBSEP "mib_per_s", "haproxy-all", 1.0, 1)
  target("1 stream: at least 1.0x socat", "stream" SUBSEP "mib_per_s", "socat", 1.0, 1)
  target("1 stream: at least 1.0x rinetd", "stream" SUBSEP "mib_per_s", "rinetd", 1.0, 1)
  target("1 stream: CPU s per GiB at most 1.0x haproxy (one thread)", "stream" SUBSEP "cpu_s_per_gib", "haproxy", 1.0, 0)
  target("connection rate: at least 1.0x rinetd", "rate" SUBSEP "per_s", "rinetd", 1.0, 1)
  target("connection rate: at least 0.5x haproxy (one thread)", "rate" SUBSEP "per_s", "haproxy", 0.5, 1)
  target("latency p50: at most 1.0x socat", "latency" SUBSEP "p50_us", "socat", 1.0, 0)
  target("1400-byte exchange p50: at most 1.5x socat", "exchange1400" SUBSEP "p50_us", "socat", 1.5, 0)
  target("memory per idle tunnel: at most 1.0x rinetd", "memory" SUBSEP "kib_per_tunnel", "rinetd", 1.0, 0)
  failed = ""
  for (k in failures) { split(k, parts, SUBSEP); failed = failed " " parts[1] "/" parts[2] }
  if (failed != "") printf "\nRuns that failed (a byte out of place or a stalled transfer; see the log of bench/run):%s\n", failed
}
