#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only what is missing,
# so a machine that has everything needs no network.
set -euo pipefail
pkgs=(cmake ninja-build g++ ccache pkg-config qt6-base-dev libpcre2-dev
      libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
      libpugixml-dev libxml2-dev clang-format qt6-translations-l10n
      fonts-wine fonts-liberation2 fonts-dejavu-core
      xvfb x11-utils imagemagick desktop-file-utils poppler-utils)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
