#!/usr/bin/env bash
# The whole `zelkor subtract` command with its defaults (the waves and the hum searched),
# timed as a user runs it: clips like a real capture (bench/pan_clip.py: a pan over a
# picture with a photograph's spectrum, grain, a wave off the grid, a rolling hum) at
# 720x576, 1080p and 2160p, 8 and 10 bits. For each: frames/s at -j 1 and with every core,
# from a file and from a pipe, beside the spectral filter's all-core rate on the same clip
# in the same run (8-bit clips: it takes no other), and the peak resident memory. Every figure is the median of RUNS runs,
# the runs of each row paired (taken one after the other), since other work on the machine
# moves single timings. The bytes of -j 1, every core and the pipe are compared too.
#
#   bench/subtract_whole.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
zelkor="$build/zelkor"
python=/usr/bin/python3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zelkor-subtract-bench.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
cores=$(nproc)
all=$((cores > 4 ? cores - 1 : cores))

if ! "$python" -c 'import numpy' 2>/dev/null; then
  echo "subtract_whole: needs numpy for $python (apt-get install python3-numpy)" >&2
  exit 1
fi

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $cores cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# seconds RSS_KB for one run of "$@" (stdin from $in when set)
timed() {
  local t
  t=$( { /usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null; } | tail -n 1)
  echo "$t"
}

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

printf '%-14s %6s | %8s %8s %8s %6s | %8s %6s %6s | %7s %7s\n' clip frames "-j 1" "-j $all" "pipe" "x -j1" "spectral" "ratio" "same" "RSS j1" "RSS all"
for spec in "720 576 8 240" "720 576 10 240" "1920 1080 8 240" "1920 1080 10 240" "3840 2160 8 60" "3840 2160 10 60"; do
  set -- $spec
  w=$1 h=$2 bits=$3 frames=$4
  clip=$work/clip.y4m
  "$python" "$here/pan_clip.py" "$w" "$h" "$frames" "$bits" "$clip"
  $zelkor subtract --no-progress -j 1 "$clip" "$work/warm.y4m" 2>/dev/null  # plans and caches once
  one=() many=() pipe=() spectral=() rss1=() rssN=()
  for ((r = 0; r < runs; ++r)); do
    read -r t m < <(timed $zelkor subtract --no-progress -j 1 "$clip" "$work/one.y4m")
    one+=("$t"); rss1+=("$m")
    read -r t m < <(timed $zelkor subtract --no-progress -j "$all" "$clip" "$work/many.y4m")
    many+=("$t"); rssN+=("$m")
    read -r t m < <(timed bash -c "cat '$clip' | $zelkor subtract --no-progress -j $all - - > '$work/pipe.y4m'")
    pipe+=("$t")
    if [ "$bits" = 8 ]; then  # the spectral filter takes 8-bit clips only
      read -r t m < <(timed $zelkor --no-progress -j "$all" "$clip" "$work/spectral.y4m")
      spectral+=("$t")
    fi
  done
  same=yes
  cmp -s "$work/one.y4m" "$work/many.y4m" && cmp -s "$work/one.y4m" "$work/pipe.y4m" || same=NO
  fps() { printf '%s\n' "$@" | median | awk -v n="$frames" '{printf "%.1f", n / $1}'; }
  f1=$(fps "${one[@]}") fN=$(fps "${many[@]}") fP=$(fps "${pipe[@]}") fS=- ratio=-
  if [ "${#spectral[@]}" -gt 0 ]; then
    fS=$(fps "${spectral[@]}")
    ratio=$(printf '%.2f' "$(echo "$fN / $fS" | bc -l)")
  fi
  printf '%-14s %6d | %8s %8s %8s %6.1f | %8s %6s %6s | %5d MB %5d MB\n' "${w}x${h} ${bits}b" "$frames" \
    "$f1" "$fN" "$fP" "$(echo "$fN / $f1" | bc -l)" "$fS" "$ratio" "$same" \
    $(($(printf '%s\n' "${rss1[@]}" | median) / 1024)) $(($(printf '%s\n' "${rssN[@]}" | median) / 1024))
done
echo "frames/s of the whole process (reading, writing and the start included), medians of $runs paired runs"
