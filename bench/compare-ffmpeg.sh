#!/usr/bin/env bash
# The whole command against ffmpeg's fftfilt on one generated 1080p 4:2:0 clip: frames per
# second with one thread and with all cores, peak resident memory, scaling over -j, and
# the time to the first frame with and without warm FFTW wisdom.
#
#   bench/compare-ffmpeg.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
build=${1:-build}
frames=${2:-240}
zelkor="$build/zelkor --no-progress"
work=$(mktemp -d "${TMPDIR:-/tmp}/zelkor-bench.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
clip=$work/clip.y4m
export XDG_CACHE_HOME=$work/cache
cores=$(nproc)

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $cores cores"
echo "clip: 1920x1080 4:2:0, $frames frames (testsrc2 with a periodic interference)"
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" \
  -vf "geq=lum='lum(X,Y)+10*cos(2*PI*(96*X/1920-54*Y/1080))':cb='cb(X,Y)':cr='cr(X,Y)'" \
  -pix_fmt yuv420p -f yuv4mpegpipe "$clip"

# Runs a command under /usr/bin/time; prints "seconds maxrss_kb".
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
    cat "$work/err.txt" >&2
    return 1
  }
  cat "$work/time.txt"
}
# The faster of two runs: the first one after the clip was written is often slowed by
# write-back of the clip itself.
best() {
  local a b
  a=$(measure "$@") && b=$(measure "$@") || return 1
  awk -v a="$a" -v b="$b" 'BEGIN { split(a, x, " "); split(b, y, " "); print (x[1] <= y[1] ? a : b) }'
}
fps() { awk -v f="$frames" -v s="$1" 'BEGIN { printf "%.1f", f / s }'; }

# The interference (96, -54 cycles) lies in the default search window of the filter.
# For fftfilt a notch at it, the closest thing ffmpeg offers.
weight="weight_Y='1-exp(-(pow(X-96,2)+pow(Y-54,2))/8)'"

# Warm the wisdom once, so the runs below measure frames, not planning.
$zelkor "$clip" /dev/null --frames 0:0 -j 1 >/dev/null

read -r z1 zm1 < <(best $zelkor "$clip" /dev/null -j 1)
read -r f1 fm1 < <(best ffmpeg -v error -filter_threads 1 -i "$clip" -vf "format=gray,fftfilt=$weight" -f null -)
read -r zn zmn < <(best $zelkor "$clip" /dev/null)
read -r fn fmn < <(best ffmpeg -v error -filter_threads 0 -i "$clip" -vf "format=gray,fftfilt=$weight" -f null -)

printf '\n%-34s %10s %10s %12s\n' "run" "fps" "seconds" "peak RSS MB"
printf '%-34s %10s %10s %12d\n' "zelkor -j 1" "$(fps "$z1")" "$z1" $((zm1 / 1024))
printf '%-34s %10s %10s %12d\n' "ffmpeg fftfilt -filter_threads 1" "$(fps "$f1")" "$f1" $((fm1 / 1024))
printf '%-34s %10s %10s %12d\n' "zelkor -j $cores (default)" "$(fps "$zn")" "$zn" $((zmn / 1024))
printf '%-34s %10s %10s %12d\n' "ffmpeg fftfilt -filter_threads 0" "$(fps "$fn")" "$fn" $((fmn / 1024))
awk -v a="$z1" -v b="$f1" -v c="$zn" -v d="$fn" 'BEGIN {
  printf "\nzelkor / ffmpeg, one thread: %.2f x (target 3.5)\n", b / a
  printf "zelkor / ffmpeg, all cores:  %.2f x (target 6)\n", d / c }'

echo
echo "scaling (zelkor -j N, fps, speed-up over -j 1, peak RSS):"
for j in 1 2 4 8; do
  read -r s m < <(best $zelkor "$clip" /dev/null -j "$j")
  awk -v j="$j" -v s="$s" -v one="$z1" -v f="$frames" -v m="$m" \
    'BEGIN { printf "  -j %-2d %8.1f fps %6.2f x %6d MB (budget %d MB)\n", j, f / s, one / s, m / 1024, 40 + 40 * j }'
done

echo
echo "start-up to the first frame (--frames 0:0, -j 1):"
read -r warm _ < <(measure $zelkor "$clip" /dev/null --frames 0:0 -j 1)
read -r cold _ < <(measure $zelkor --no-wisdom "$clip" /dev/null --frames 0:0 -j 1)
echo "  warm wisdom: ${warm} s (target under 0.1 s)"
echo "  no wisdom:   ${cold} s"
