#!/bin/sh
# Installs every Debian package that building, running and testing Sorvane needs.
# Idempotent: when everything is present it only asks dpkg and returns.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config
clang libclang-rt-14-dev
libgtest-dev libgmock-dev libbenchmark-dev
libboost-dev
zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev
libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
qt6-base-dev fonts-dejavu-core
desktop-file-utils shared-mime-info
xvfb x11-apps x11-utils xdg-utils
python3-pil
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
