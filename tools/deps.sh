#!/usr/bin/env bash
# Installs the Debian packages the build needs and does not have yet.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
          libtinyxml2-dev libpugixml-dev ccache clang-format git
          libstb-dev # stb_image and stb_image_resize: the image benchmarks measure against them
          clang-14 libclang-rt-14-dev llvm-14) # CI's build and the fuzz targets: clang, libFuzzer, the symbolizer
packages+=(libembree-dev) # the ray benchmark's yardstick
packages+=(libsquish-dev) # DXT block compression of textures
# OpenGL through libepoxy, windows through SDL2; the tests draw off-screen with Mesa through EGL.
packages+=(libepoxy-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev)
# Sound through OpenAL Soft; the tests hear it through its loopback device.
packages+=(libopenal-dev)
# The window test runs the game on a virtual X server and grabs its window.
packages+=(xvfb x11-apps)
# The tests, benchmarks and fuzzers run in a private network with only lo up: unshare and ip.
packages+=(util-linux iproute2)
packages+=(lld) # links the sanitized tests and the fuzz targets several times faster
# Movies through FFmpeg: demuxing, decoding and converting to the texture's format.
packages+=(libavformat-dev libavcodec-dev libswscale-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    echo "Installing: ${missing[*]}"
    $sudo_cmd apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${missing[@]}"
fi
