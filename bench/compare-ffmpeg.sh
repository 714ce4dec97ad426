#!/usr/bin/env bash
# The whole command against ffmpeg's fftfilt on one generated 1080p 4:2:0 clip, after
# proving that both remove its interference; then the command's scaling over -j for three
# sizes and three kinds of input and output, beside the machine's FFT floor measured in the
# same run; peak resident memory; the time to the first frame with and without wisdom.
#
#   bench/compare-ffmpeg.sh [BUILD_DIR] [FRAMES]
#
# FRAMES is the 1080p clip's length; 720x576 gets four times as many, 2160p a quarter.
set -euo pipefail
build=${1:-build}
frames=${2:-240}
zelkor="$build/zelkor --no-progress"
work=$(mktemp -d "${TMPDIR:-/tmp}/zelkor-bench.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
cores=$(nproc)
runs=3

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $cores cores"

# clip W H FRAMES FILE [clean]: testsrc2 with a wave of W/20 x -H/20 cycles on luma, or
# without it (the clean reference).
clip() {
  local w=$1 h=$2 n=$3 out=$4 vf=""
  local cx=$((w / 20)) cy=$(((h + 10) / 20))
  [ "${5:-}" = clean ] || vf="-vf geq=lum='lum(X,Y)+10*cos(2*PI*($cx*X/$w-$cy*Y/$h))':cb='cb(X,Y)':cr='cr(X,Y)'"
  # shellcheck disable=SC2086
  ffmpeg -v error -f lavfi -i "testsrc2=size=${w}x${h}:rate=25" -frames:v "$n" $vf \
    -pix_fmt yuv420p -f yuv4mpegpipe "$out"
}

# Runs a command line under /usr/bin/time; prints "seconds maxrss_kb".
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time.txt" bash -c "$1" >/dev/null 2>"$work/err.txt" || {
    cat "$work/err.txt" >&2
    return 1
  }
  cat "$work/time.txt"
}
# The fastest of $runs runs (other work on the machine only ever slows a run down).
best() {
  local s m bs=1e9 bm=0 i
  for ((i = 0; i < runs; i++)); do
    read -r s m < <(measure "$1") || return 1
    if awk -v a="$s" -v b="$bs" 'BEGIN { exit !(a < b) }'; then bs=$s bm=$m; fi
  done
  echo "$bs $bm"
}
fps() { awk -v f="$1" -v s="$2" 'BEGIN { printf "%.1f", f / s }'; }
# Luma PSNR of a clip against the clean one, in dB.
psnr() {
  ffmpeg -i "$1" -i "$2" -lavfi "[0:v]format=gray[a];[1:v]format=gray[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*average:\([0-9.]*\).*/\1/p' | tail -n 1
}

w=1920 h=1080
clip $w $h "$frames" "$work/c1080.y4m"
echo "clip: ${w}x$h 4:2:0, $frames frames (testsrc2 with a wave of $((w / 20)) x -$(((h + 10) / 20)) cycles)"

# fftfilt pads each side to a power of two at least twice the size (4096 for 1920 and
# 1080) and its X, Y count those bins: the wave of 96 x -54 cycles sits at 96 * 4096 / 1920
# and 54 * 4096 / 1080, both 204.8, so the notch goes to X = Y = 205 (tried: a notch at
# Y = 4096 - 205 removes nothing). The wave falls between bins, so the notch is a few bins
# wide; the check below proves it removes the wave.
pad() { local p=1; while ((p < 2 * $1)); do p=$((p * 2)); done; echo $p; }
nx=$(awk -v c=$((w / 20)) -v w=$w -v p="$(pad $w)" 'BEGIN { printf "%d", c * p / w + 0.5 }')
ny=$(awk -v c=$(((h + 10) / 20)) -v h=$h -v p="$(pad $h)" 'BEGIN { printf "%d", c * p / h + 0.5 }')
weight="weight_Y='1-exp(-(pow(X-$nx,2)+pow(Y-$ny,2))/100)'"

# Warm the wisdom once, so the runs below measure frames, not planning.
$zelkor "$work/c1080.y4m" /dev/null --frames 0:0 -j 1 >/dev/null

# Equal work: on five frames both outputs gain at least 10 dB against the clean clip.
clip $w $h 5 "$work/clean5.y4m" clean
ffmpeg -v error -i "$work/c1080.y4m" -frames:v 5 -f yuv4mpegpipe "$work/wave5.y4m"
$zelkor "$work/wave5.y4m" "$work/z5.y4m"
ffmpeg -v error -i "$work/wave5.y4m" -vf "format=gray,fftfilt=$weight" -f yuv4mpegpipe "$work/f5.y4m"
input_db=$(psnr "$work/wave5.y4m" "$work/clean5.y4m")
zelkor_db=$(psnr "$work/z5.y4m" "$work/clean5.y4m")
ffmpeg_db=$(psnr "$work/f5.y4m" "$work/clean5.y4m")
echo "luma PSNR against the clean clip: input $input_db dB, zelkor $zelkor_db dB, fftfilt (notch at X=$nx Y=$ny) $ffmpeg_db dB"
if ! awk -v i="$input_db" -v z="$zelkor_db" -v f="$ffmpeg_db" 'BEGIN { exit !(z - i >= 10 && f - i >= 10) }'; then
  echo "compare-ffmpeg: one side did not remove the wave (a gain below 10 dB); no timing" >&2
  exit 1
fi
rm -f "$work"/clean5.y4m "$work"/wave5.y4m "$work"/z5.y4m "$work"/f5.y4m

c="$work/c1080.y4m"
read -r z1 zm1 < <(best "$zelkor $c /dev/null -j 1")
read -r f1 fm1 < <(best "ffmpeg -v error -filter_threads 1 -i $c -vf \"format=gray,fftfilt=$weight\" -f null -")
read -r zn zmn < <(best "$zelkor $c /dev/null")
read -r fn fmn < <(best "ffmpeg -v error -filter_threads 0 -i $c -vf \"format=gray,fftfilt=$weight\" -f null -")

printf '\n%-34s %10s %10s %12s\n' "run (best of $runs)" "fps" "seconds" "peak RSS MB"
printf '%-34s %10s %10s %12d\n' "zelkor -j 1" "$(fps "$frames" "$z1")" "$z1" $((zm1 / 1024))
printf '%-34s %10s %10s %12d\n' "ffmpeg fftfilt -filter_threads 1" "$(fps "$frames" "$f1")" "$f1" $((fm1 / 1024))
printf '%-34s %10s %10s %12d\n' "zelkor (default -j: cores - 1)" "$(fps "$frames" "$zn")" "$zn" $((zmn / 1024))
printf '%-34s %10s %10s %12d\n' "ffmpeg fftfilt -filter_threads 0" "$(fps "$frames" "$fn")" "$fn" $((fmn / 1024))
# What each further worker adds to -j 1 (the default runs one instance fewer than cores).
instances=$((cores > 4 ? cores - 1 : cores))
awk -v a="$z1" -v b="$f1" -v c="$zn" -v d="$fn" -v m="$zmn" -v m1="$zm1" -v n="$instances" 'BEGIN {
  printf "\nzelkor / ffmpeg, one thread: %.2f x (target 3.5)\n", b / a
  printf "zelkor / ffmpeg, all cores:  %.2f x (target 6)\n", d / c
  printf "memory with all cores: %.1f MB for each worker beyond the first (target 22)\n", (m - m1) / 1024 / (n - 1) }'

# The scaling table: each size from a file to /dev/null, through a pipe to /dev/null, and
# from a file to a file; fps, speed-up over -j 1 from the file, and the fraction of the FFT
# floor at the same number of threads (one r2c + c2r pair of the luma plane per frame).
js="1 2 4 8"
((cores > 8)) && js="$js $cores"
echo
echo "scaling (best of $runs; x: over -j 1 from the file; floor: fraction of the FFT floor at as many threads)"
printf '%-10s %-6s %9s %7s %7s %9s %7s %9s %7s %8s\n' size -j "file fps" x floor "pipe fps" x "out fps" "out/nul" "RSS MB"
for size in 720x576 1920x1080 3840x2160; do
  w=${size%x*} h=${size#*x}
  case $size in
    720x576) n=$((frames * 4)) ;;
    1920x1080) n=$frames ;;
    *) n=$((frames / 4)) ;;
  esac
  if [ "$size" = 1920x1080 ]; then
    mv "$work/c1080.y4m" "$work/c.y4m"
  else
    clip "$w" "$h" "$n" "$work/c.y4m"
  fi
  $zelkor "$work/c.y4m" /dev/null --frames 0:0 -j 1 >/dev/null
  one=
  for j in $js; do
    # The floor just before the runs it divides, so both see the same machine.
    # The command's own plans, from its wisdom.
    fl=$("$build/fft_floor" "$w" "$h" "$j" --zelkor-wisdom "$XDG_CACHE_HOME/zelkor/wisdom" | awk '{ print $3 }')
    read -r sf mf < <(best "$zelkor $work/c.y4m /dev/null -j $j")
    read -r sp _ < <(best "cat $work/c.y4m | $zelkor - /dev/null -j $j")
    read -r so _ < <(best "$zelkor $work/c.y4m $work/out.y4m -j $j")
    [ -n "$one" ] || one=$sf
    awk -v s="$size" -v j="$j" -v n="$n" -v sf="$sf" -v sp="$sp" -v so="$so" -v one="$one" -v fl="$fl" -v m="$mf" \
      'BEGIN { printf "%-10s %-6d %9.1f %7.2f %7.2f %9.1f %7.2f %9.1f %7.2f %8d\n",
               s, j, n / sf, one / sf, n / sf / fl, n / sp, one / sp, n / so, so / sf, m / 1024 }'
  done
  rm -f "$work/c.y4m" "$work/out.y4m"
done
echo "targets: all cores >= $(awk -v n="$cores" 'BEGIN { printf "%.1f", 0.55 * n }') x at 720x576 and 1080p;" \
  "pipe >= 5 x at 1080p; out/nul <= 1.4; 2160p floor >= 0.8"

echo
echo "start-up to the first frame (--frames 0:0, -j 1, 1080p):"
clip 1920 1080 2 "$work/c.y4m"
read -r warm _ < <(measure "$zelkor $work/c.y4m /dev/null --frames 0:0 -j 1")
read -r cold _ < <(measure "$zelkor --no-wisdom $work/c.y4m /dev/null --frames 0:0 -j 1")
echo "  warm wisdom: ${warm} s (target under 0.1 s)"
echo "  no wisdom:   ${cold} s"
