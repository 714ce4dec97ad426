#!/usr/bin/env bash
# Soak run (not a test): many small frames from ffmpeg's testsrc2 through `zelkor -j N`,
# its resident memory sampled from /proc while it runs. Memory must stay flat once the
# workers are warm: the script fails when the last quarter of the run peaks more than
# TOLERANCE_KB above the first quarter after the warm-up.
#
#   bench/soak.sh [BUILD_DIR]     (default build; FRAMES, SIZE, JOBS, ARGS, INTERVAL override)
set -euo pipefail

build=${1:-build}
frames=${FRAMES:-20000}
size=${SIZE:-160x120}
jobs=${JOBS:-8}
interval=${INTERVAL:-0.2}          # seconds between samples
warmup=${WARMUP_SAMPLES:-2}        # samples left out at the start
tolerance=${TOLERANCE_KB:-1024}
# Settings that rewrite every frame: a suppressed peak and the cut.
args=${ARGS:-fx=12 fy=-8 sharp=0 cutx=100 cuty=100 measure=false}

zelkor="$build/zelkor"
[ -x "$zelkor" ] || { echo "soak: no $zelkor; run make first" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "soak: ffmpeg is not installed" >&2; exit 2; }

samples=$(mktemp)
trap 'rm -f "$samples"' EXIT

start=$(date +%s.%N)
# shellcheck disable=SC2086  # ARGS is a list of NAME=VALUE words
"$zelkor" --no-progress --no-wisdom -j "$jobs" - /dev/null $args < <(
  ffmpeg -loglevel error -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" \
    -pix_fmt yuv420p -f yuv4mpegpipe -) &
pid=$!

# VmRSS and VmHWM in kB, one line per sample, while the process lives.
while [ -r "/proc/$pid/status" ]; do
  awk '/^VmRSS:/ {rss=$2} /^VmHWM:/ {hwm=$2} END {if (rss) print rss, hwm}' \
    "/proc/$pid/status" 2>/dev/null >> "$samples" || true
  sleep "$interval"
done
status=0
wait "$pid" || status=$?
end=$(date +%s.%N)

if [ "$status" -ne 0 ]; then
  echo "soak: zelkor exited with status $status" >&2
  exit 1
fi

awk -v frames="$frames" -v size="$size" -v jobs="$jobs" -v warmup="$warmup" \
    -v tolerance="$tolerance" -v start="$start" -v end="$end" '
  { rss[NR] = $1; hwm = $2 }
  END {
    seconds = end - start
    n = NR - warmup
    printf "soak: %d frames of %s, -j %d, %.1f s (%.0f fps), %d samples\n",
           frames, size, jobs, seconds, frames / seconds, NR
    if (n < 4) { print "soak: too few samples after the warm-up; raise FRAMES or lower INTERVAL"; exit 1 }
    q = int(n / 4)
    first = 0; last = 0; lo = rss[warmup + 1]; hi = lo
    for (i = warmup + 1; i <= NR; ++i) {
      if (rss[i] < lo) lo = rss[i]
      if (rss[i] > hi) hi = rss[i]
      if (i <= warmup + q && rss[i] > first) first = rss[i]
      if (i > NR - q && rss[i] > last) last = rss[i]
    }
    printf "soak: resident after warm-up %d..%d kB; first quarter peak %d kB, last quarter peak %d kB; peak overall (VmHWM) %d kB\n",
           lo, hi, first, last, hwm
    if (last - first > tolerance) {
      printf "soak: memory grew by %d kB (tolerance %d kB)\n", last - first, tolerance
      exit 1
    }
    printf "soak: flat (growth %d kB, tolerance %d kB)\n", last - first, tolerance
  }' "$samples"
