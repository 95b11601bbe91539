#!/usr/bin/env bash
# Regenerates the program's own media from the drawings and recipes in this folder:
#   web/public/sounds/<name>.wav                 eight notification sounds (sox)
#   web/src/assets/icons/<family>.png            128 x 128 app-icon previews for the settings page
#   web/src/assets/portraits/<animal>.png        ten agent portraits, 256 x 256
#   web/src/assets/portraits/portraits.png       sheet of four upright portraits, 768 x 256
#   shell/resources/icons/<family>-512.png       window icons, 512 x 512
#   shell/resources/tray/<family>-<level>.png    tray images, 32 x 32, levels 0 (all good),
#                                                1 (needs you), 2 (signed out or offline)
#   shell/resources/icons.qrc                    the Qt resource list of shell/resources
# Run from the repository root. Output is byte-for-byte the same on every run.
# Needs the Debian packages sox, imagemagick, librsvg2-bin (rsvg-convert) and optipng.
set -euo pipefail

if [[ ! -f scripts/media/make-media.sh ]]; then
  echo "make-media.sh: run this from the repository root." >&2
  exit 1
fi
for tool in sox convert rsvg-convert optipng; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-media.sh: '$tool' is missing; install sox, imagemagick, librsvg2-bin and optipng." >&2
    exit 1
  fi
done

export LC_ALL=C
MEDIA=scripts/media
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

INK='#1B1A17'
PAPER='#FCFBF8'
LIME='#C6E84B'
ALERT='#F28C28'

# ---------------------------------------------------------------------------
# PNG helpers
# ---------------------------------------------------------------------------

# Lossless recompression of a true-colour PNG, keeping its colour type (RGBA stays RGBA).
squeeze_keep_type() {
  optipng -quiet -o5 -nx -strip all "$1"
}

# ImageMagick writes time stamps into PNGs unless told not to.
IM_PNG=(-define png:exclude-chunks=date,time +set date:create +set date:modify)

# ---------------------------------------------------------------------------
# App icons: four families, drawn on a 512-unit canvas.
#   signal   - a dark speech bubble on a lime tile (the default)
#   ink      - a light speech bubble on a black tile
#   paper    - a black speech bubble on an off-white tile
#   monogram - a lime speech bubble bearing a dark Q, on a black tile
# ---------------------------------------------------------------------------

FAMILIES=(signal ink paper monogram)

# icon_svg FAMILY DETAIL VIEWBOX [HOLE]
#   DETAIL "full" draws the bubble's dots; "small" leaves them out (they blur at 32 px).
#   HOLE "hole" cuts a ring out of the top-right corner for the attention dot.
icon_svg() {
  local family=$1 detail=$2 viewbox=$3 hole=${4:-}
  local tile bubble mark edge=none
  case $family in
    signal)   tile=$LIME;  bubble=$INK;   mark=$LIME ;;
    ink)      tile=$INK;   bubble=$PAPER; mark=$INK ;;
    paper)    tile=$PAPER; bubble=$INK;   mark=$PAPER; edge='#DDD9CE' ;;
    monogram) tile=$INK;   bubble=$LIME;  mark=$INK ;;
  esac
  local mask_attr=''
  cat <<EOF
<svg xmlns="http://www.w3.org/2000/svg" viewBox="$viewbox">
  <defs>
    <linearGradient id="sheen" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#FFFFFF" stop-opacity="0.10"/>
      <stop offset="0.55" stop-color="#FFFFFF" stop-opacity="0"/>
      <stop offset="1" stop-color="#000000" stop-opacity="0.06"/>
    </linearGradient>
EOF
  if [[ $hole == hole ]]; then
    mask_attr=' mask="url(#notch)"'
    cat <<EOF
    <mask id="notch" maskUnits="userSpaceOnUse" x="0" y="0" width="512" height="512">
      <rect x="0" y="0" width="512" height="512" fill="#FFFFFF"/>
      <circle cx="410" cy="102" r="104" fill="#000000"/>
    </mask>
EOF
  fi
  cat <<EOF
  </defs>
  <g$mask_attr>
    <rect x="32" y="32" width="448" height="448" rx="104" fill="$tile"/>
    <rect x="32" y="32" width="448" height="448" rx="104" fill="url(#sheen)"/>
EOF
  if [[ $edge != none ]]; then
    echo "    <rect x=\"37\" y=\"37\" width=\"438\" height=\"438\" rx=\"99\" fill=\"none\" stroke=\"$edge\" stroke-width=\"10\"/>"
  fi
  cat <<EOF
    <g fill="$bubble">
      <rect x="120" y="136" width="272" height="206" rx="88"/>
      <path d="M170 300 L150 392 C147 405 158 412 168 404 L262 330 Z"/>
    </g>
EOF
  if [[ $family == monogram ]]; then
    cat <<EOF
    <g fill="none" stroke="$mark" stroke-linecap="round">
      <circle cx="256" cy="236" r="58" stroke-width="30"/>
      <path d="M266 250 L312 296" stroke-width="30"/>
    </g>
EOF
  elif [[ $detail == full ]]; then
    cat <<EOF
    <g fill="$mark">
      <circle cx="192" cy="240" r="21"/>
      <circle cx="256" cy="240" r="21"/>
      <circle cx="320" cy="240" r="21"/>
    </g>
EOF
  fi
  echo "  </g>"
  if [[ $hole == hole ]]; then
    echo "  <circle cx=\"410\" cy=\"102\" r=\"74\" fill=\"$ALERT\"/>"
  fi
  echo "</svg>"
}

make_icons() {
  mkdir -p web/src/assets/icons shell/resources/icons shell/resources/tray
  local family level png
  for family in "${FAMILIES[@]}"; do
    icon_svg "$family" full "0 0 512 512" >"$WORK/$family.svg"
    rsvg-convert -w 512 -h 512 -f png -o "$WORK/$family-512.png" "$WORK/$family.svg"
    convert "$WORK/$family-512.png" "${IM_PNG[@]}" PNG32:"shell/resources/icons/$family-512.png"
    squeeze_keep_type "shell/resources/icons/$family-512.png"

    rsvg-convert -w 128 -h 128 -f png -o "$WORK/$family-128.png" "$WORK/$family.svg"
    convert "$WORK/$family-128.png" "${IM_PNG[@]}" PNG32:"web/src/assets/icons/$family.png"
    squeeze_keep_type "web/src/assets/icons/$family.png"

    # Tray: the tile fills the whole 32 px square, drawn without the small dots.
    icon_svg "$family" small "28 28 456 456" >"$WORK/$family-tray.svg"
    icon_svg "$family" small "28 28 456 456" hole >"$WORK/$family-tray-alert.svg"
    for level in 0 1 2; do
      png=shell/resources/tray/$family-$level.png
      case $level in
        0) rsvg-convert -w 32 -h 32 -f png -o "$WORK/t.png" "$WORK/$family-tray.svg"
           convert "$WORK/t.png" "${IM_PNG[@]}" PNG32:"$png" ;;
        1) rsvg-convert -w 32 -h 32 -f png -o "$WORK/t.png" "$WORK/$family-tray-alert.svg"
           convert "$WORK/t.png" "${IM_PNG[@]}" PNG32:"$png" ;;
        2) rsvg-convert -w 32 -h 32 -f png -o "$WORK/t.png" "$WORK/$family-tray.svg"
           # Greyed out and faded: no colour, 45 % opacity.
           convert "$WORK/t.png" -modulate 100,0 -channel A -evaluate multiply 0.45 +channel \
             "${IM_PNG[@]}" PNG32:"$png" ;;
      esac
      squeeze_keep_type "$png"
    done
  done
}

make_qrc() {
  local out=shell/resources/icons.qrc f
  {
    echo '<!DOCTYPE RCC>'
    echo '<RCC version="1.0">'
    echo '  <qresource prefix="/">'
    for f in $(cd shell/resources && find icons tray -name '*.png' | sort); do
      echo "    <file alias=\"$f\">$f</file>"
    done
    echo '  </qresource>'
    echo '</RCC>'
  } >"$out"
}

# ---------------------------------------------------------------------------
# Sounds: each is a few notes, each note a handful of sine partials with an
# exponential decay, mixed, given a little room, normalised well below full
# scale and cut to an exact length with a short fade at the end.
# ---------------------------------------------------------------------------

RATE=48000
SOX=(sox -R -D)   # repeatable, no dither: identical bytes on every run

# note TIMBRE FREQ START DECAY GAIN -> lines "freq start decay gain", one per partial.
# DECAY is the time over which the note falls by 100 dB.
note() {
  awk -v t="$1" -v f="$2" -v s="$3" -v d="$4" -v g="$5" 'BEGIN {
    printf "%.3f %.3f %.3f %.4f\n", f, s, d, g
    if (t == "soft") {
      printf "%.3f %.3f %.3f %.4f\n", f * 2, s, d * 0.5, g * 0.18
    } else if (t == "bell") {
      printf "%.3f %.3f %.3f %.4f\n", f * 2.0, s, d * 0.6, g * 0.14
      printf "%.3f %.3f %.3f %.4f\n", f * 2.76, s, d * 0.35, g * 0.16
      printf "%.3f %.3f %.3f %.4f\n", f * 5.4, s, d * 0.18, g * 0.05
    } else if (t == "low") {
      printf "%.3f %.3f %.3f %.4f\n", f * 2, s, d * 0.7, g * 0.35
      printf "%.3f %.3f %.3f %.4f\n", f * 3, s, d * 0.5, g * 0.12
    }
  }'
}

# render NAME SAMPLES PEAK_DB < partial lines
render_sound() {
  local name=$1 samples=$2 peak=$3
  local i=0 freq start decay gain inputs=()
  while read -r freq start decay gain; do
    "${SOX[@]}" -n -r $RATE -c 1 -b 32 -e floating-point "$WORK/p$i.wav" \
      synth "$decay" sine "$freq" fade h 0.004 fade l 0 "$decay" "$decay" vol "$(awk -v g="$gain" 'BEGIN { printf "%.4f", g * 0.5 }')" pad "$start"
    inputs+=(-v 0.25 "$WORK/p$i.wav")
    i=$((i + 1))
  done
  local out=web/public/sounds/$name.wav
  local mix=()
  if ((i > 1)); then mix=(-m); fi
  "${SOX[@]}" "${mix[@]}" "${inputs[@]}" \
    -r $RATE -c 1 -b 16 -e signed-integer "$out" \
    highpass 90 reverb 22 60 35 0 0 -9 gain -n "$peak" trim 0 "${samples}s" fade t 0 -0 0.06
  check_wav "$out" "$samples"
}

# The pages expect plain 44-byte-header PCM WAVE files.
check_wav() {
  local f=$1 samples=$2
  local fmt chunk size
  fmt=$(od -An -tx1 -j20 -N16 "$f" | tr -d ' \n')   # format tag, channels, rate, byte rate, align, bits
  chunk=$(dd if="$f" bs=1 skip=36 count=4 2>/dev/null)
  size=$(stat -c %s "$f")
  if [[ $fmt != 0100010080bb00000077010002001000 ]] \
     || [[ $chunk != data ]] || ((size != 44 + 2 * samples)); then
    echo "make-media.sh: $f is not a 44-byte-header mono 48 kHz 16-bit PCM file of $samples samples." >&2
    exit 1
  fi
}

make_sounds() {
  mkdir -p web/public/sounds
  # Notes: C5 523.25, E5 659.26, G5 783.99, A5 880, C6 1046.5, D6 1174.66, E6 1318.51, G6 1567.98

  # message: one soft, round blip.
  note soft 1046.50 0.000 1.10 1.0 | render_sound message 38877 -7

  # mention: two notes, a fourth up.
  { note soft 783.99 0.000 1.00 1.0; note soft 1046.50 0.110 1.30 1.0; } |
    render_sound mention 41053 -6

  # agent: a gentle two-note bell chime.
  { note bell 1046.50 0.000 1.80 1.0; note bell 1567.98 0.085 1.80 0.7; } |
    render_sound agent 45585 -8

  # needs-you: a rising major triad, last note held.
  { note soft 880.00 0.000 0.90 1.0; note soft 1108.73 0.140 0.90 1.0
    note bell 1318.51 0.280 2.00 1.1; } | render_sound needs-you 53763 -5

  # error: two low, muted notes.
  { note low 329.63 0.000 0.70 1.0; note low 311.13 0.200 0.90 1.0; } |
    render_sound error 38275 -6

  # huddle-join: rising fifth.
  { note soft 659.26 0.000 0.90 1.0; note soft 987.77 0.120 1.40 1.0; } |
    render_sound huddle-join 36663 -7

  # huddle-leave: falling fifth.
  { note soft 987.77 0.000 0.90 1.0; note soft 659.26 0.120 1.40 1.0; } |
    render_sound huddle-leave 35298 -7

  # huddle-ring: two short trills, like a phone ringing.
  {
    local t
    for t in 0.000 0.140 0.280 0.560 0.700 0.840; do note bell 1318.51 "$t" 0.60 1.0; done
    for t in 0.070 0.210 0.350 0.630 0.770 0.910; do note bell 1046.50 "$t" 0.60 0.9; done
  } | render_sound huddle-ring 55200 -7
}

# ---------------------------------------------------------------------------
# Agent portraits: one drawing per animal in portraits/, 256 x 256 RGB.
# Every drawing paints its background far past its 256-unit square, so the
# sheet can show it in a taller frame.
# ---------------------------------------------------------------------------

PORTRAITS=(red-panda lynx hare raven tortoise deer seal hedgehog chameleon snow-leopard)
SHEET=(red-panda raven seal chameleon)

# to_rgb IN OUT: drop the alpha channel (the drawings are opaque) and recompress.
to_rgb() {
  convert "$1" -background "$PAPER" -alpha remove -alpha off "${IM_PNG[@]}" PNG24:"$2"
  squeeze_keep_type "$2"
}

make_portraits() {
  mkdir -p web/src/assets/portraits
  local name quarters=()
  for name in "${PORTRAITS[@]}"; do
    rsvg-convert -w 256 -h 256 -f png -o "$WORK/$name.png" "$MEDIA/portraits/$name.svg"
    to_rgb "$WORK/$name.png" "web/src/assets/portraits/$name.png"
  done
  # The sheet holds four upright 192 x 256 portraits side by side. The page shows
  # one quarter as a square background at 45 % from the top, which is the band
  # y = 28.8 .. 220.8 of the quarter: the drawing's own square lands exactly there.
  for name in "${SHEET[@]}"; do
    sed 's|viewBox="0 0 256 256"|viewBox="0 -38.4 256 341.3333"|' "$MEDIA/portraits/$name.svg" >"$WORK/$name-tall.svg"
    rsvg-convert -w 192 -h 256 -f png -o "$WORK/$name-tall.png" "$WORK/$name-tall.svg"
    quarters+=("$WORK/$name-tall.png")
  done
  convert "${quarters[@]}" +append "$WORK/sheet.png"
  to_rgb "$WORK/sheet.png" web/src/assets/portraits/portraits.png
}

make_icons
make_qrc
make_sounds
make_portraits
echo "make-media.sh: done."
