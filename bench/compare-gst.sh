#!/usr/bin/env bash
# The GStreamer elements against the command on the same 1080p work: 1080p 4:2:0 frames of
# moving pictures with noise and an off-grid wave, the command reading them as Y4M into
# /dev/null, the element fed them decoded (rawvideoparse) into fakesink, queues around it;
# at 1, 4 and 8 instances, the best of 3 runs each. Then a live 1080p25 source into a
# clock-synced sink: the QoS messages it posts (0 when the element keeps up).
#
#   bench/compare-gst.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
build=${1:-build}
frames=${2:-240}
[ -e "$build/gst/libgstzelkor.so" ] && command -v gst-launch-1.0 >/dev/null || {
  echo "compare-gst: no GStreamer elements in $build; skipped"
  exit 0
}
work=$(mktemp -d "${TMPDIR:-/tmp}/zelkor-gst-bench.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
export GST_PLUGIN_PATH=$build/gst GST_REGISTRY=$work/registry.bin XDG_CACHE_HOME=$work/cache
zelkor="$build/zelkor --no-progress"
size=1920x1080
bytes=$((1920 * 1080 * 3 / 2))

ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" \
  -vf "format=yuv420p,geq=lum='clip(lum(X,Y)+10*cos(2*PI*(X*40.3/W+Y*22.7/H)),0,255)':cb='cb(X,Y)':cr='cr(X,Y)',gblur=sigma=1,noise=alls=3:allf=t" \
  -f yuv4mpegpipe "$work/clip.y4m"
ffmpeg -v error -i "$work/clip.y4m" -f rawvideo -pix_fmt yuv420p "$work/clip.yuv"
gst-inspect-1.0 zelkor >/dev/null  # the registry, outside the timings
raw="filesrc location=$work/clip.yuv blocksize=$bytes ! rawvideoparse width=1920 height=1080 format=i420 framerate=25/1"

best() {
  local best=""
  for _ in 1 2 3; do
    /usr/bin/time -f "%e" -o "$work/time.txt" bash -c "$1" >/dev/null 2>"$work/err.txt" || {
      cat "$work/err.txt" >&2
      return 1
    }
    local t
    t=$(cat "$work/time.txt")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

spectral="fx=4.2 fy=4.2 dx=2 dy=2 measure=false"
printf '%-9s %3s %16s %16s %7s\n' work N "command fps" "element fps" ratio
for n in 1 4 8; do
  c=$(best "$zelkor -j $n $work/clip.y4m /dev/null $spectral")
  g=$(best "gst-launch-1.0 -q $raw ! queue ! zelkor threads=$n $spectral ! queue ! fakesink")
  awk -v n="$n" -v c="$c" -v g="$g" -v f="$frames" 'BEGIN{printf "%-9s %3d %16.0f %16.0f %7.2f\n", "spectral", n, f/c, f/g, g/c}'
done
for n in 1 4 8; do
  c=$(best "$build/zelkor subtract --no-progress -j $n --wave 40.3:22.7 $work/clip.y4m /dev/null")
  g=$(best "gst-launch-1.0 -q $raw ! queue ! zelkorsubtract threads=$n waves=40.3:22.7 ! queue ! fakesink")
  awk -v n="$n" -v c="$c" -v g="$g" -v f="$frames" 'BEGIN{printf "%-9s %3d %16.0f %16.0f %7.2f\n", "subtract", n, f/c, f/g, g/c}'
done

live="videotestsrc is-live=true num-buffers=250 pattern=ball ! video/x-raw,format=I420,width=1920,height=1080,framerate=25/1"
sink="fakesink sync=true qos=true max-lateness=20000000"
for element in "zelkor threads=4 fx=4.2 fy=4.2" "zelkorsubtract threads=4 waves=40.3:22.7" "zelkorsubtract threads=4"; do
  qos=$(gst-launch-1.0 -m $live ! $element ! $sink 2>&1 | grep -c "(qos)" || true)
  echo "live 1080p25, 250 frames, $element: $qos QoS messages"
done
