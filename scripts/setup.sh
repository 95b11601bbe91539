#!/usr/bin/env bash
# Installs what building and testing Quorvane needs, and nothing when it is all there.
# Debian packages through apt, JavaScript packages through npm (from the lock files).
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev libqt6opengl6-dev
  nlohmann-json3-dev libbrotli-dev libsodium-dev libgtest-dev libgmock-dev googletest
  xvfb xauth x11-utils dbus dbus-x11 chromium sox curl ffmpeg minisign
  # Reactions, the emoji picker and statuses draw emoji: without a colour emoji font they are boxes.
  fonts-noto-color-emoji
)

# One query for them all: asked one by one, they cost seconds on every `make run`.
declare -A installed=()
while read -r package state; do
  [[ "$state" == "install ok installed" ]] && installed[$package]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${debian_packages[@]}" 2>/dev/null || true)
missing=()
for package in "${debian_packages[@]}"; do
  [[ -n "${installed[$package]:-}" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! command -v node >/dev/null || ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "Quorvane's build needs Node.js 20.19 or newer with npm; install it and run this again." >&2
  exit 1
fi

# npm ci when the installed tree is older than the lock file (or absent), in both packages at once.
# Packages already in npm's cache are taken from it without asking the registry again.
installs=()
for dir in web devserver; do
  [[ -f "$dir/package-lock.json" ]] || continue
  marker="$dir/node_modules/.package-lock.json"
  if [[ ! -f "$marker" || "$dir/package-lock.json" -nt "$marker" ]]; then
    echo "Installing npm packages in $dir/"
    (cd "$dir" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error && touch node_modules/.package-lock.json) &
    installs+=($!)
  fi
done
for install in "${installs[@]}"; do
  wait "$install" || { echo "Installing the npm packages failed; see npm's lines above." >&2; exit 1; }
done
