#!/usr/bin/env bash
# Installs everything Tavo needs to build, test and run its demo on Debian 12.
# Idempotent and quiet: when every package is present it only checks and returns.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-websockets-dev
    libxml2-dev libexpat1-dev libssl-dev libcurl4-openssl-dev zlib1g-dev liblzma-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    python3 python3-aiosmtpd
    xvfb xauth
    dpkg-dev desktop-file-utils man-db lintian systemd
    clang-14 libclang-rt-14-dev llvm-14
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
