#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine: installs what is missing,
# configures, builds, and then either starts the program or runs every test.
#   tools/bootstrap.sh run    build (release with debug info) and start dipbench
#   tools/bootstrap.sh test   build with AddressSanitizer + UBSan and run CTest;
#                             also builds the exercise loop's unity tree
#                             (build/quick), where alone a clash between two
#                             files of one library would show
#   tools/bootstrap.sh debug  build a plain Debug tree with the tests (no
#                             sanitizers: quicker, for working on a command)
#   tools/bootstrap.sh exercise [MeanFilter|MedianFilter|GaussianNoise]
#                             the exercise loop: build only the program and
#                             the exercises' tests in build/debug, then run the
#                             tests of one exercise (all three without a name);
#                             the tree is configured with DIPBENCH_QUICK_BUILD=ON
#                             (unity builds of the libraries a student does
#                             not edit, the exercises' own files apart)
#   tools/bootstrap.sh grade  the teachers' checker: build the exercises'
#                             checks in build/debug and run them
#                             (ctest -L exercises)
set -euo pipefail

mode=${1:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libfreeimage-dev libxmp-dev libsdl2-dev libseccomp-dev
  # Header-only Boost: the random source's engine.
  libboost-dev
  # The lean JPEG writer links the libjpeg the library's JPEG plug-in uses.
  libjpeg62-turbo-dev
  libheif-dev libde265-dev libdav1d-dev libjxl-dev libwebp-dev
  xdg-utils
  # Every text of the program is Chinese; a fresh Debian has no font for it.
  fonts-noto-cjk
)
# libopencv-dev: only the peer benchmark's comparisons use OpenCV.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libopencv-dev
  xvfb xauth xclip x11-utils x11-apps xdotool imagemagick
  libheif-examples libavif-bin libjxl-tools webp libsdl2-tests libsdl2-image-tests
  clang libclang-rt-14-dev
  # Typed decimals are tested under a comma locale compiled from these sources.
  locales
  # The Debian package is built and checked as a distribution would.
  dpkg-dev file desktop-file-utils appstream
  # The program on Wayland: Qt's plug-in and a headless compositor.
  qt6-wayland weston
)

install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

case "$mode" in
  run)
    install_missing "${build_packages[@]}"
    cmake -S "$root" -B "$root/build/release" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIPBENCH_BUILD_TESTS=OFF "${launcher[@]}"
    cmake --build "$root/build/release"
    exec "$root/build/release/src/shell/dipbench"
    ;;
  test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    cmake -S "$root" -B "$root/build/asan" -G Ninja \
      -DCMAKE_BUILD_TYPE=Debug -DDIPBENCH_SANITIZE=ON -DDIPBENCH_BUILD_TESTS=ON \
      -DDIPBENCH_BUILD_BENCH=ON "${launcher[@]}"
    cmake --build "$root/build/asan"
    cmake -S "$root" -B "$root/build/quick" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DDIPBENCH_BUILD_TESTS=ON -DDIPBENCH_QUICK_BUILD=ON -DDIPBENCH_EXERCISE_CHECKS=ON "${launcher[@]}"
    cmake --build "$root/build/quick" --target dipbench exercise_tests exercise_checks
    cd "$root/build/asan"
    exec ctest --output-on-failure --timeout 600 -j "$(nproc)"
    ;;
  debug)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    # Plain: file by file, also in a tree the exercise loop configured.
    cmake -S "$root" -B "$root/build/debug" -G Ninja \
      -DCMAKE_BUILD_TYPE=Debug -DDIPBENCH_BUILD_TESTS=ON -DDIPBENCH_QUICK_BUILD=OFF "${launcher[@]}"
    cmake --build "$root/build/debug"
    ;;
  exercise | grade)
    # Only what working on (or grading) an exercise needs: the program and
    # the exercises' tests, not the other commands', sandbox readers',
    # dialogs' or package tests of a full build. The tree is configured once; later runs only
    # rebuild what changed, which keeps the loop within seconds.
    # DIPBENCH_QUICK_BUILD compiles the libraries a student does not edit as
    # unity builds, which about halves the first build; the exercises' own
    # files still compile one by one, so a change rebuilds only that file.
    install_missing "${build_packages[@]}" libgtest-dev libgmock-dev
    checks=OFF
    [[ $mode == grade ]] && checks=ON
    if [[ ! -f "$root/build/debug/build.ninja" ]] ||
      ! grep -qx "DIPBENCH_EXERCISE_CHECKS:BOOL=$checks" "$root/build/debug/CMakeCache.txt" ||
      ! grep -qx "DIPBENCH_QUICK_BUILD:BOOL=ON" "$root/build/debug/CMakeCache.txt"; then
      cmake -S "$root" -B "$root/build/debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DDIPBENCH_BUILD_TESTS=ON -DDIPBENCH_EXERCISE_CHECKS=$checks -DDIPBENCH_QUICK_BUILD=ON "${launcher[@]}"
    fi
    cd "$root/build/debug"
    if [[ $mode == grade ]]; then
      cmake --build . --target exercise_checks
      # --no-tests=error: a tree without the checks must not pass as graded.
      exec ctest -L exercises --no-tests=error --output-on-failure
    fi
    cmake --build . --target dipbench exercise_tests
    exec ctest -R "${2:-MeanFilter|MedianFilter|GaussianNoise}" --no-tests=error --output-on-failure
    ;;
  *)
    echo "usage: $0 run|test|debug|exercise [name]|grade" >&2
    exit 2
    ;;
esac
