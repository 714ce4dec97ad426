#!/usr/bin/env bash
# Where `zelkor subtract` may change a picture, on clips made the way real footage is made
# (bench/support_clips.py: the photographs Debian's scipy carries, filmed by a virtual
# camera with sub-sample pans, shake and rolling shutter, grain, BT.601 4:2:0): clipped
# highlights and shadows after the interference, capture borders that jitter with
# head-switching rows, pillarbox and letterbox bars added after the damage, and the same
# without interference; at 320x240, 720x576 and 1280x720, 8 and 10 bits, as they come and
# through real ffmpeg codecs. Each is cleaned by the default search, as a user runs it.
#
#   bench/support.sh [BUILD_DIR] [CASE_PATTERN]
#
# Prints per case the luma PSNR against the clean clip in the part that carries the
# interference (input, output, and the limit: the exact interference subtracted and
# rounded), the PSNR outside it against the input, and whether a clean clip came back
# byte for byte.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
pattern=${2:-.}
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
if ! "$python" -c 'import numpy, scipy.misc, scipy.ndimage' 2>/dev/null; then
  echo "support.sh: needs python3-numpy and python3-scipy (Debian packages)" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zelkor-support.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
F=(-hide_banner -loglevel error -y)
frames=30

# codec NAME DIR BITS: the clip's dirty and clean through the codec, into DIR-NAME.
codec() {
  local name=$1 dir=$2 bits=$3 out="$2-$1" fmt=yuv420p
  [ "$bits" = 10 ] && fmt=yuv420p10le
  mkdir -p "$out"
  local args
  case $name in
    x264) args=(-c:v libx264 -crf 20 -preset fast -pix_fmt "$fmt") ;;
    mpeg2) args=(-c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 12 -bf 2) ;;
    dv) args=(-c:v dvvideo -pix_fmt yuv420p) ;;
  esac
  for clip in dirty clean; do
    ffmpeg "${F[@]}" -i "$dir/$clip.y4m" "${args[@]}" "$out/$clip.mkv"
    ffmpeg "${F[@]}" -i "$out/$clip.mkv" -pix_fmt "$fmt" -strict -1 -f yuv4mpegpipe "$out/$clip.y4m"
    rm -f "$out/$clip.mkv"
  done
  "$python" "$here/support_clips.py" limit "$dir" "$out"
}

# run KIND W H BITS PHOTO [CODEC]
run() {
  local kind=$1 w=$2 h=$3 bits=$4 photo=$5 via=${6:-}
  local name="$kind-${w}x$h-$bits-$photo${via:+-$via}"
  [[ $name =~ $pattern ]] || return 0
  local dir="$work/$kind-$w-$h-$bits-$photo"
  if [ ! -f "$dir/dirty.y4m" ]; then
    mkdir -p "$dir"
    "$python" "$here/support_clips.py" make "$kind" "$w" "$h" "$frames" "$bits" "$photo" "$dir"
  fi
  local source="$dir" extra=()
  if [ -n "$via" ]; then
    codec "$via" "$dir" "$bits"
    source="$dir-$via"
    extra=("$source")
  fi
  "$build/zelkor" subtract - - --no-progress <"$source/dirty.y4m" >"$work/out.y4m" 2>/dev/null
  printf '%-34s ' "$name"
  if [[ $kind == clean* ]]; then
    cmp -s "$source/dirty.y4m" "$work/out.y4m" && echo "byte for byte" || echo "CHANGED"
  else
    "$python" "$here/support_clips.py" score "$dir" "$work/out.y4m" "${extra[@]}"
  fi
}

for size in "320 240" "720 576" "1280 720"; do
  set -- $size
  for bits in 8 10; do
    photo=face
    [ "$bits" = 10 ] && photo=ascent
    for kind in clean clean-clipped clean-borders clean-pillarbox clipped borders pillarbox letterbox; do
      run "$kind" "$1" "$2" "$bits" "$photo"
    done
  done
done
echo "== through codecs"
for kind in clean-clipped clean-borders clipped borders pillarbox; do
  run "$kind" 720 576 8 face x264
  run "$kind" 720 576 8 face mpeg2
  run "$kind" 720 576 8 face dv
  run "$kind" 1280 720 10 ascent x264
done
