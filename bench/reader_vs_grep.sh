#!/bin/sh
# Loads the topic at the end of a 2 MB topic file and times `grep -m1`
# finding its header line in the same file, side by side (medians of five
# runs). Fails when the load takes more than twice grep's time.
#   bench/reader_vs_grep.sh [build-dir]
set -eu
build=${1:-build}
bench="$build/bench/reader_bench"
if [ ! -x "$bench" ]; then
  echo "no $bench: configure with -DDAWNDUSK_BENCH=ON (make bench)" >&2
  exit 2
fi
"$bench" --benchmark_filter='BM_ReadTopicAtEnd|BM_GrepHeader' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '
    /^"BM_ReadTopicAtEnd\/real_time_median"/ { load = $3; unit = $5 }
    /^"BM_GrepHeader\/real_time_median"/     { grep = $3 }
    END {
      if (load == "" || grep == "") { print "benchmark gave no result"; exit 2 }
      ratio = load / grep
      printf "load %.3f %s, grep -m1 %.3f %s, ratio %.2f (limit 2.00)\n", load, unit, grep, unit, ratio
      exit ratio <= 2 ? 0 : 1
    }'
