# Sourced by scripts/run and scripts/test: installs the Debian packages that are missing.
KALVENOR_PACKAGES=(g++ cmake ninja-build qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev python3)
KALVENOR_PACKAGES+=(fonts-liberation2)  # the window is laid out for Arial; Liberation Sans has its metrics
KALVENOR_PACKAGES+=(gdal-bin)  # tests only: a GIS reader reads the written grids back

kalvenor_install_missing() {  # kalvenor_install_missing [packages...]; default KALVENOR_PACKAGES
    local missing=() p
    [ $# -gt 0 ] || set -- "${KALVENOR_PACKAGES[@]}"
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

kalvenor_build() {  # kalvenor_build ROOT [targets...]; KALVENOR_WERROR=ON makes warnings errors
    local root=$1
    shift
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVENOR_APP=ON \
        -DKALVENOR_WERROR="${KALVENOR_WERROR:-OFF}" >/dev/null
    cmake --build "$root/build" --parallel "$(nproc)" "$@"
}

# clang and its sanitizer and libFuzzer run-times: only the sanitizer and fuzz builds need them.
KALVENOR_SANITIZER_PACKAGES=(clang libclang-rt-dev)

kalvenor_install_sanitizer() {
    kalvenor_install_missing "${KALVENOR_SANITIZER_PACKAGES[@]}"
}

kalvenor_build_sanitized() {  # kalvenor_build_sanitized ROOT: build-san/ with clang, sanitized, no benchmarks
    local root=$1
    cmake -S "$root" -B "$root/build-san" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DKALVENOR_SANITIZE=ON -DKALVENOR_BENCH=OFF >/dev/null
    cmake --build "$root/build-san" --parallel "$(nproc)"
}
