#!/usr/bin/env bash
# The browser player: builds npdrx.wasm from the engine and compiler sources and stages the
# static site in build-web/site, then tests, measures or serves it.
#   scripts/web.sh build          build the site
#   scripts/web.sh test           build, then run the headless-browser tests (Chromium, then
#                                 Chromium and Firefox ESR through puppeteer-core, and a Vite
#                                 build of the npm package; npm packages go to build-web/node)
#   scripts/web.sh shots DIR      the tests, saving screenshots into DIR
#   scripts/web.sh bench          renderOffline's speed in Chromium and Firefox against native
#                                 drx and the song API; seeks, players and sizes in Chromium
#   scripts/web.sh serve [PORT]   serve the site on 127.0.0.1 (default port 8000)
# Every mode but "test" installs what is missing (scripts/deps.sh web).  "test" only says
# plainly that it skipped when the toolchain or the browser is missing, except in CI
# (CI=true), where it installs them and the tests must run.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-test}"
if [ "$mode" != test ] || [ "${CI:-}" = true ]; then bash scripts/deps.sh web; fi

missing=()
command -v clang++-14 >/dev/null || missing+=(clang-14)
command -v wasm-ld-14 >/dev/null || missing+=(lld-14)
[ -f /usr/lib/wasm32-wasi/libc++.a ] || missing+=(libc++-14-dev-wasm32)
compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/wasi/libclang_rt.builtins-wasm32.a" >/dev/null ||
  missing+=(libclang-rt-14-dev-wasm32)
command -v esbuild >/dev/null || missing+=(esbuild)
if [ "$mode" != build ] && [ "$mode" != serve ]; then
  command -v chromium >/dev/null || command -v chromium-headless-shell >/dev/null ||
    missing+=(chromium-headless-shell)
  command -v firefox-esr >/dev/null || missing+=(firefox-esr)
  command -v pulseaudio >/dev/null || missing+=(pulseaudio)
  command -v npm >/dev/null || missing+=(nodejs)
fi
if [ ${#missing[@]} -ne 0 ]; then
  if [ "$mode" = test ] && [ "${CI:-}" != true ]; then
    echo "web: tests SKIPPED: missing ${missing[*]} (bash scripts/deps.sh web installs them)"
    exit 0
  fi
  echo "web: missing ${missing[*]}; run: bash scripts/deps.sh web" >&2
  exit 1
fi

generator=()
command -v ninja >/dev/null && [ ! -f build-web/CMakeCache.txt ] && generator=(-G Ninja)
cmake -S web -B build-web "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/wasm32-wasi.cmake" \
  -DNPDRX_WERROR="${NPDRX_WERROR:-OFF}" >/dev/null
cmake --build build-web -j "$(nproc)" >build-web/build.log || { cat build-web/build.log; exit 1; }
site=build-web/site
test_site=build-web/test-site  # the site and the test pages, served to the tests

native_drx() {
  if [ ! -x build/tools/drx/drx ]; then
    [ -f build/CMakeCache.txt ] || cmake -S . -B build "${generator[@]}" >/dev/null
    cmake --build build --target drx -j "$(nproc)" >/dev/null
  fi
  echo build/tools/drx/drx
}

# What the browser tests need from the npm registry, kept in the build folder (its cache too).
node_dir=build-web/node
npm_install() {
  mkdir -p "$node_dir"
  [ -f "$node_dir/package.json" ] || echo '{"private": true}' >"$node_dir/package.json"
  if [ ! -d "$node_dir/node_modules/puppeteer-core" ]; then
    npm install --prefix "$node_dir" --cache build-web/npm-cache --no-audit --no-fund --loglevel=error \
      puppeteer-core@24.43.1 >/dev/null
  fi
}

# The package as `npm pack` makes it, installed into a fresh Vite project and built for production.
vite_app() {
  local app=build-web/vite-app vite=vite@8
  # Vite 8 needs npm 11 (its lock files); older npm gets Vite 7.
  [ "$(npm --version | cut -d. -f1)" -ge 11 ] || vite=vite@7
  rm -rf "$app" && mkdir -p "$app/public"
  (cd build-web/package && npm pack --silent --pack-destination .. >/dev/null)
  cp web/tests/songs/march.drx "$app/public/"
  cp web/tests/vite-app/index.html web/tests/vite-app/main.js web/tests/vite-app/types-check.ts "$app/"
  echo '{"private": true, "type": "module", "scripts": {"build": "vite build"}}' >"$app/package.json"
  npm install --prefix "$app" --cache build-web/npm-cache --no-audit --no-fund --loglevel=error \
    "$PWD/build-web/melodraxotron-player-0.85.0.tgz" "$vite" typescript@5 >/dev/null
  # The package's types, as a TypeScript page would use them.
  (cd "$app" && ./node_modules/.bin/tsc --noEmit --strict --lib es2022,dom --target es2022 --module esnext \
    --moduleResolution bundler types-check.ts)
  (cd "$app" && ./node_modules/.bin/vite build --logLevel error >/dev/null)
}

# The site users deploy holds no test page (they are in test-site/ only).
site_holds_no_tests() {
  local found
  found="$(cd "$site" && find . -path ./tests -print -prune -o -name '*test*' -print)"
  [ -z "$found" ] || { echo "web: FAILED: test files in $site, which users deploy: $found"; return 1; }
}

browser_tests() {
  npm_install
  vite_app
  timeout 900 node web/tests/browsers.mjs --site "$test_site" --drx "$(native_drx)" --work build-web/test-work \
    --modules "$node_dir" --vite-app build-web/vite-app "$@"
}

case "$mode" in
  build) echo "web: built $site ($(stat -c %s $site/npdrx.wasm) bytes of wasm)" ;;
  test)
    status=0
    site_holds_no_tests || status=1
    timeout 900 python3 web/tests/run_web_tests.py --site "$test_site" --drx "$(native_drx)" || status=1
    browser_tests || status=1
    exit $status ;;
  shots)
    timeout 900 python3 web/tests/run_web_tests.py --site "$test_site" --drx "$(native_drx)" --shots "${2:?shots DIR}"
    browser_tests --shots "$2" ;;
  bench)
    timeout 900 python3 web/tests/run_web_tests.py --site "$test_site" --drx "$(native_drx)" --bench
    # The song API's own bench is what renderOffline is held against, with drx render.
    cmake --build build --target bench_song_api -j "$(nproc)" >/dev/null 2>&1 || true
    npm_install
    timeout 900 node web/tests/browsers.mjs --site "$test_site" --drx "$(native_drx)" --work build-web/test-work \
      --modules "$node_dir" --bench --song-bench build/bench/bench_song_api ;;
  serve)
    port="${2:-8000}"
    echo "web: open http://127.0.0.1:$port/playground.html (Ctrl-C stops the server)"
    exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" ;;
  *) sed -n '2,10p' "$0" >&2; exit 2 ;;
esac
