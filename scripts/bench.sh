#!/usr/bin/env bash
# Builds and runs the benchmarks in bench/ and prints ratios (absolute times on shared machines mean
# little): each "<Group>_Subject" time against its "<Group>_Baseline" in the same run (medians of
# five short repetitions), the ratio lines that benchmarks print themselves, and their median
# counters (allocs_per_op: heap allocations per call). The whole set runs in about a minute.
# A benchmark whose baseline needs another build of the code under test (frame_trace: the spans
# compiled out) has a twin binary "<name>_baseline"; its medians join the benchmark's own.
#   scripts/bench.sh [benchmark-name ...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in bench/*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
out="$(mktemp -d)"
for n in "${names[@]}"; do
  "build-bench/bench/$n" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_min_time="${KELMORA_BENCH_MIN_TIME:-0.05}" \
    --benchmark_out="$out/$n.json" --benchmark_out_format=json >"$out/$n.txt" 2>/dev/null
  if [ -x "build-bench/bench/${n}_baseline" ]; then
    "build-bench/bench/${n}_baseline" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_min_time="${KELMORA_BENCH_MIN_TIME:-0.05}" \
      --benchmark_out="$out/$n.twin" --benchmark_out_format=json >/dev/null 2>&1
  fi
  # Benchmarks that compute their own ratio print it on a line of its own.
  grep -iw "ratio" "$out/$n.txt" | sed "s/^/$n: /" || true
done
python3 - "$out" <<'PY'
import json, sys, glob, os
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    data = json.load(open(path))
    twin = path[:-5] + ".twin"
    runs = data["benchmarks"] + (json.load(open(twin))["benchmarks"] if os.path.exists(twin) else [])
    med = {b["run_name"]: b["real_time"] for b in runs if b.get("aggregate_name") == "median"}
    for name, t in med.items():
        if name.endswith("_Subject"):
            group = name[: -len("_Subject")]
            base = med.get(group + "_Baseline")
            if base:
                print(f"{os.path.basename(path)[:-5]}: {group}: {t / base:.2f}x the baseline (median of 5)")
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        for k, v in b.items():
            if k == "allocs_per_op" and not b["run_name"].endswith("_Subject"):
                continue
            if k.startswith("median_") or k in ("frames", "allocs_per_op"):
                print(f"{os.path.basename(path)[:-5]}: {b['run_name']}: {k} = {v:g}")
PY
