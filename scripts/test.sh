#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a private Xvfb display.
# DRAVVEL_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# instead and runs the same suite there; any report fails the test that caused it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ "${DRAVVEL_SANITIZE:-0}" == 1 ]]; then
  export DRAVVEL_BUILD_DIR="${DRAVVEL_BUILD_DIR:-$root/build-sanitize}"
  flags="-g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$DRAVVEL_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DDRAVVEL_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  # Leaks inside system libraries only (see the file); test discovery at build time runs under them too.
  # verify_asan_link_order=0 lets keep_loaded.so (below) come before the sanitizer runtime.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:verify_asan_link_order=0"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  mkdir -p "$DRAVVEL_BUILD_DIR"
  keep_loaded="$DRAVVEL_BUILD_DIR/keep_loaded.so"
  cc -shared -fPIC -O2 -o "$keep_loaded" "$root/scripts/sanitize/keep_loaded.c"
fi
build="${DRAVVEL_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
cd "$build"
# Set only now: the tools above need not keep their libraries.
if [[ -n "${keep_loaded:-}" ]]; then export LD_PRELOAD="$keep_loaded${LD_PRELOAD:+:$LD_PRELOAD}"; fi
# A display for whatever wants one; each GUI test process still starts its own private Xvfb
# (tests/support/gui_test_main.cpp), so parallel GUI tests never share windows or focus.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
