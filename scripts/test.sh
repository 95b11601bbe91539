#!/usr/bin/env bash
# `make test`: installs, builds and runs every check and test layer, and ends with each step's wall time.
#
# Steps that need nothing of one another run side by side: the static checks (lint, dead code,
# import circles, stylesheets, types) beside the build, which is a chain of its own (the interface,
# then the host that embeds it). The tests that watch the clock (the host's smoke tests, the
# end-to-end flows) run afterwards, each layer alone, so a busy machine can't fail them. A failed
# step doesn't stop the others that don't need it; the run fails if any step did.
#
# Environment: MAKE (the make that called this), MODE (debug or release).
set -uo pipefail
cd "$(dirname "$0")/.."
make_cmd=(${MAKE:-make} --no-print-directory MODE="${MODE:-debug}")
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

steps=()
declare -A took=() outcome=()

now() { date +%s.%N; }

# Records a step that ended with `status` after starting at `start`.
record() {
  local name=$1 start=$2 status=$3
  steps+=("$name")
  took[$name]=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.1f", (b - a) / 60 }')
  if ((status == 0)); then outcome[$name]=ok; else outcome[$name]="failed ($status)"; fi
}

# Runs one step in the foreground, its output as it comes.
step() {
  local name=$1 start
  shift
  start=$(now)
  echo "━━ $name"
  "$@"
  record "$name" "$start" $?
}

# Runs steps side by side: each argument is "name|command", its output kept until it ends and then
# printed whole, so the steps' lines don't interleave.
together() {
  local -A pids=() starts=()
  local spec name pid status
  for spec in "$@"; do
    name=${spec%%|*}
    starts[$name]=$(now)
    bash -c "${spec#*|}" >"$logs/$name.log" 2>&1 &
    pids[$name]=$!
  done
  while ((${#pids[@]})); do
    wait -n -p pid "${pids[@]}"
    status=$?
    for name in "${!pids[@]}"; do
      [[ ${pids[$name]} == "$pid" ]] || continue
      echo "━━ $name"
      cat "$logs/$name.log"
      record "$name" "${starts[$name]}" "$status"
      unset "pids[$name]"
    done
  done
}

passed() { [[ ${outcome[$1]:-} == ok ]]; }

# Marks a step that couldn't run because one it needs failed.
skipped() {
  steps+=("$1")
  took[$1]=-
  outcome[$1]="not run: $2 failed"
}

make_in() { printf '%q ' "${make_cmd[@]}" "$@"; }

step setup "${make_cmd[@]}" setup
if passed setup; then
  together \
    "build|$(make_in web) && $(make_in host WARNINGS_AS_ERRORS=ON)" \
    "lint|$(make_in lint)" \
    "dead code|$(make_in test-knip)" \
    "import circles|$(make_in test-structure)" \
    "stylesheets|$(make_in test-styles)" \
    "types|$(make_in test-types)"
  together \
    "web tests|$(make_in test-units)" \
    "devserver tests|$(make_in test-devserver)"
  if passed build; then
    step "host tests" "${make_cmd[@]}" test-host
    step "end-to-end flows" "${make_cmd[@]}" test-e2e
  else
    skipped "host tests" build
    skipped "end-to-end flows" build
  fi
fi

echo
echo "━━ make test, each step's wall time (minutes; steps side by side overlap)"
failed=0
for name in "${steps[@]}"; do
  printf '  %-18s %6s  %s\n' "$name" "${took[$name]}" "${outcome[$name]}"
  [[ ${outcome[$name]} == ok ]] || failed=1
done
exit $failed
