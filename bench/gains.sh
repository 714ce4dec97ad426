#!/usr/bin/env bash
# What `zelkor subtract` gains on interference as users meet it: natural-looking moving
# pictures made by real ffmpeg (blur, motion, grain), interference added off the cycle grid
# with geq (a wave in part of the picture, drifting, starting late, a burst; rolling hum
# bars, additive or as a gain), cleaned through a pipe as a user would run it, scored by
# ffmpeg's luma PSNR against the clean clip. Clean clips must come back byte for byte.
#
#   bench/gains.sh [BUILD_DIR] [CASE_PATTERN]
#
# Prints one line per case: luma PSNR before and after, the gain, and for a wave in part of
# the picture the PSNR of the part without it against the input (what the taper kept).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
pattern=${2:-.}
zelkor="$build/zelkor"
work=$(mktemp -d "${TMPDIR:-/tmp}/zelkor-gains.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
F=(-hide_banner -loglevel error -y)

# Pictures, 640x360 at 25 frames a second.
picture() {
  case $1 in
    pan) echo "mandelbrot=size=800x480:rate=25,crop=640:360:x='40+3*n':y='30+1.5*n',gblur=sigma=1" ;;
    static) echo "mandelbrot=size=640x360:rate=25:start_scale=0.3:end_scale=0.3,gblur=sigma=1" ;;
    vpan) echo "mandelbrot=size=640x600:rate=25,crop=640:360:x=0:y='20+4*n',gblur=sigma=1" ;;
    testsrc) echo "testsrc2=size=800x480:rate=25,crop=640:360:x='40+3*n':y='30+n',gblur=sigma=0.7" ;;
    brick) echo "nullsrc=size=800x480:rate=25,geq=lum='128+40*(lt(mod(Y,24),3)+lt(mod(X+12*mod(floor(Y/24),2),48),3))-20+10*sin(X/37)':cb=128:cr=128,crop=640:360:x='40+3*n':y='30+n',gblur=sigma=0.8" ;;
    life) echo "life=size=640x360:rate=25:mold=10:ratio=0.3:death_color=#203040:life_color=#c0a080,gblur=sigma=1" ;;
    cellauto) echo "cellauto=size=640x360:rate=25:rule=110,gblur=sigma=0.8" ;;
    cut) echo "mandelbrot=size=800x480:rate=25,crop=640:360:x='40+3*n':y='30+1.5*n',trim=end_frame=70,setpts=PTS-STARTPTS[a];testsrc2=size=800x480:rate=25,crop=640:360:x='40+2*n':y=40,trim=end_frame=200,setpts=PTS-STARTPTS[b];[a][b]concat=n=2:v=1:a=0,gblur=sigma=1" ;;
    fade) echo "mandelbrot=size=800x480:rate=25,crop=640:360:x='40+3*n':y='30+1.5*n',fade=out:st=1.6:d=0.8,gblur=sigma=1" ;;
    sunset) echo "nullsrc=size=640x360:rate=25,geq=lum='40+150*Y/H+5*sin(X/50+N/20)':cb=110:cr='150-20*Y/H',gblur=sigma=2" ;;
  esac
}

# clean NAME PICTURE FRAMES BITS: the clean clip (grain on every frame).
clean() {
  local fmt=yuv420p
  [ "$4" = 10 ] && fmt=yuv420p10le
  [ -f "$work/$1.y4m" ] ||
    ffmpeg "${F[@]}" -f lavfi -i "$2,format=$fmt,noise=alls=6:allf=t,format=$fmt" -frames:v "$3" \
      -pix_fmt "$fmt" -strict -1 "$work/$1.y4m"
}

# Luma PSNR of A against B over the clip, after an optional crop of both.
psnr() {
  local graph="[0][1]psnr"
  [ -n "${3:-}" ] && graph="[0]$3[a];[1]$3[b];[a][b]psnr"
  ffmpeg -hide_banner -i "$1" -i "$2" -lavfi "$graph" -f null - 2>&1 | grep -o ' y:[0-9.inf]*' | head -1 | cut -d: -f2
}

# run NAME PICTURE FRAMES BITS LUMA_EXPR [KEPT_CROP] [OPTIONS...]: adds LUMA_EXPR (geq, in
# terms of the clean sample `@`), cleans it from a pipe, prints the figures.
run() {
  local name=$1 pic=$2 frames=$3 bits=$4 expr=$5 kept=${6:-}
  shift 6 || shift $#
  [[ $name =~ $pattern ]] || return 0
  local top=255 fmt=yuv420p base="${pic}_${frames}_${bits}"
  [ "$bits" = 10 ] && top=1023 fmt=yuv420p10le
  clean "$base" "$(picture "$pic")" "$frames" "$bits"
  local in="$work/$name.in.y4m" out="$work/$name.out.y4m"
  ffmpeg "${F[@]}" -i "$work/$base.y4m" \
    -vf "geq=lum='clip(${expr//@/lum(X,Y)},0,$top)':cb='cb(X,Y)':cr='cr(X,Y)'" \
    -pix_fmt "$fmt" -strict -1 "$in"
  "$zelkor" subtract - - --no-progress "$@" <"$in" >"$out" 2>"$work/$name.log"
  local before after line
  before=$(psnr "$in" "$work/$base.y4m")
  after=$(psnr "$out" "$work/$base.y4m")
  line=$(printf '%-22s %6.2f -> %6.2f dB  gain %+6.2f' "$name" "$before" "$after" "$(echo "$after - $before" | bc)")
  [ -n "$kept" ] && line+=$(printf '  kept %.2f dB' "$(psnr "$out" "$in" "$kept")")
  echo "$line"
}

# Clean clips: the output must be the input, byte for byte.
untouched() {
  local pic=$1 frames=$2 bits=$3
  [[ clean-$pic =~ $pattern ]] || return 0
  clean "clean_$pic" "$(picture "$pic")" "$frames" "$bits"
  "$zelkor" subtract - - --no-progress <"$work/clean_$pic.y4m" >"$work/clean_$pic.out.y4m" 2>/dev/null
  if cmp -s "$work/clean_$pic.y4m" "$work/clean_$pic.out.y4m"; then
    printf '%-22s byte for byte\n' "clean-$pic"
  else
    printf '%-22s CHANGED\n' "clean-$pic"
  fi
}

wave="cos(2*PI*(47.3*X/W-18.6*Y/H)+0.7)"
echo "== waves (amplitude 10 in 8 bits, 40 in 10 bits)"
for bits in 8 10; do
  a=10
  [ "$bits" = 10 ] && a=40
  run "global-$bits" pan 30 "$bits" "@+$a*$wave" ""
  run "band-$bits" pan 30 "$bits" "@+$a*clip((0.17*H-abs(Y-0.25*H))/(0.05*H),0,1)*$wave" "crop=iw:ih*0.45:0:ih*0.55"
  run "bottom-$bits" pan 30 "$bits" "@+$a*clip((Y-0.6*H)/(0.04*H),0,1)*$wave" "crop=iw:ih*0.5:0:0"
  run "top-$bits" pan 30 "$bits" "@+$a*clip((0.5*H-Y)/(0.06*H)+0.5,0,1)*$wave" "crop=iw:ih*0.4:0:ih*0.6"
  run "corner-$bits" pan 30 "$bits" "@+$a*clip((X-0.55*W)/(0.15*W),0,1)*clip((Y-0.5*H)/(0.15*H),0,1)*$wave" "crop=iw*0.5:ih:0:0"
  run "corner-vpan-$bits" vpan 30 "$bits" "@+$a*clip((X-0.55*W)/(0.15*W),0,1)*clip((Y-0.5*H)/(0.15*H),0,1)*$wave" "crop=iw*0.5:ih:0:0"
  run "left-$bits" pan 30 "$bits" "@+$a*clip((0.45*W-X)/(0.15*W),0,1)*$wave" "crop=iw*0.5:ih:iw*0.5:0"
done
echo "== waves in time (8 bits)"
run drift-6-over-200 pan 200 8 "@+10*cos(2*PI*((40+6*N/200)*X/W-18.6*Y/H)+0.7)" ""
run drift-slow-250 pan 250 8 "@+10*cos(2*PI*((40+2*N/250)*X/W-(18.6+1.5*N/250)*Y/H)+0.7)" ""
run onset-at-40 pan 100 8 "@+10*gte(N,40)*$wave" ""
run stops-at-50 pan 100 8 "@+10*lt(N,50)*$wave" ""
run burst-40-45 pan 100 8 "@+10*gte(N,40)*lt(N,46)*$wave" ""
echo "== hum bars (8 bits)"
hum="cos(2*PI*(1.7*Y/H-0.035*N)+1)"
run hum-static static 150 8 "@+14*$hum" ""
run hum-pan pan 150 8 "@+14*$hum" ""
run hum-1cycle-slow static 150 8 "@+12*cos(2*PI*(1.0*Y/H-0.02*N)+1)" ""
run hum-3cycles-fast pan 150 8 "@+16*cos(2*PI*(3*Y/H-0.05*N)+2)" ""
run hum-cut cut 150 8 "@+14*$hum" ""
run hum-gain-static static 150 8 "@*(1+0.08*$hum)" ""
run hum-gain-pan pan 150 8 "@*(1+0.08*$hum)" ""
run hum-gain-testsrc testsrc 150 8 "@*(1+0.08*$hum)" ""
run hum-gain-cut cut 150 8 "@*(1+0.08*$hum)" ""
echo "== clean clips"
for pic in pan static vpan testsrc brick life cellauto sunset; do untouched "$pic" 60 8; done
untouched cut 150 8
untouched fade 60 8
