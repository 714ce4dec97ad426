#!/usr/bin/env bash
# Reading and writing containers against ffmpeg doing the same: every frame of a clip
# decoded (ffmpeg -i CLIP -f null -, both with the decoder's threads), and the same frames
# encoded to FFV1 in mkv with the same settings (level 3, 24 slices, slice CRCs, every frame
# a key frame). Best of three runs each; the targets are at most 1.1 x ffmpeg.
#
#   bench/compare-containers.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-8}
bench=$build/zelkor_container_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/zelkor-containers.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
runs=3

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"

# Seconds of the fastest of $runs runs of the command.
best() {
  local best="" t0 t1 t
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s.%N)
    "$@" >/dev/null || { echo "failed: $*" >&2; return 1; }
    t1=$(date +%s.%N)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

verdict() {  # NAME OURS THEIRS LIMIT
  awk -v name="$1" -v ours="$2" -v theirs="$3" -v limit="$4" 'BEGIN {
    r = ours / theirs
    printf "%-44s zelkor %6.3f s  ffmpeg %6.3f s  ratio %5.3f (target <= %s) %s\n", name, ours, theirs, r, limit,
      (r <= limit ? "ok" : "MISSED")
  }'
}

# Clips as tapes come: 1080p25 h264 with AAC in mkv, PAL DV with PCM, 10-bit 4:2:2 ProRes.
src="testsrc2=size=1920x1080:rate=25:d=$seconds"
ffmpeg -nostdin -v error -f lavfi -i "$src" -f lavfi -i "sine=r=48000:d=$seconds" \
  -c:v libx264 -preset fast -crf 18 -pix_fmt yuv420p -c:a aac "$work/h264.mkv"
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=720x576:rate=25:d=$seconds" \
  -f lavfi -i "sine=r=48000:d=$seconds,aformat=channel_layouts=stereo" -c:v dvvideo -pix_fmt yuv420p \
  -c:a pcm_s16le "$work/pal.dv"
ffmpeg -nostdin -v error -f lavfi -i "$src" -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le "$work/prores.mov"

for clip in h264.mkv pal.dv prores.mov; do
  ours=$(best "$bench" read "$work/$clip") || exit 1
  theirs=$(best ffmpeg -nostdin -v error -i "$work/$clip" -map 0:v -f null -) || exit 1
  verdict "read $clip" "$ours" "$theirs" 1.1
done

# The same decoded frames into FFV1, from Y4M on disk (read by both alike).
for clip in h264.mkv prores.mov; do
  ffmpeg -nostdin -v error -y -i "$work/$clip" -map 0:v -fps_mode passthrough -strict -1 -f yuv4mpegpipe "$work/frames.y4m"
  ours=$(best "$bench" write "$work/frames.y4m" "$work/ours.mkv") || exit 1
  theirs=$(best ffmpeg -nostdin -v error -y -f yuv4mpegpipe -i "$work/frames.y4m" -c:v ffv1 -level 3 -slices 24 \
    -slicecrc 1 -g 1 "$work/theirs.mkv") || exit 1
  verdict "write FFV1 from $clip's frames" "$ours" "$theirs" 1.1
done
