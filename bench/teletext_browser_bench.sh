#!/usr/bin/env bash
# The browser's teletext and terminal pages: draw() and the flashing viewer in headless
# Chromium (teletext_browser_bench.mjs, driven as the browser tests drive it), then 50 clients
# at once fetching /teletext, /term and the emulator's files beside the same 50 fetching
# /font/orvik-mosaic.ttf (p99 of each, in the same run).
#
#   bench/teletext_browser_bench.sh [path/to/orvik] [SECONDS]
#
# The orvik binary should be a Release build (default build-rel/orvik); SECONDS (default 60)
# is how long the viewer stays open on each page. Aims: draw() under 16 ms and at most 4 times
# the plain page; the flash at most 5 % of a core more; the pages' p99 within 2x the font's.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/bench_ini.sh
. "$here/bench/lib/bench_ini.sh"
orvik=$(realpath "${1:-$here/build-rel/orvik}")
seconds=${2:-60}
[ -x "$orvik" ] || { echo "no orvik binary at $orvik" >&2; exit 1; }
[ -d "$here/tests/e2e/browser/node_modules/playwright-core" ] ||
  npm ci --prefix "$here/tests/e2e/browser" --no-audit --no-fund >/dev/null

work=$(mktemp -d)
orvik_pid=""
cleanup() {
  [ -n "$orvik_pid" ] && kill "$orvik_pid" 2>/dev/null && wait "$orvik_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
http=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/pages"
write_bench_ini "$work/orvik.ini" "$http" 64
# Page 200 flashes in every row; page 201 is the same without the flash code.
for page in 200 201; do
  flash=$([ "$page" = 200 ] && printf '\x1bH' || printf ' ')
  {
    printf 'DE,Bench\r\nPN,%s01\r\n' "$page"
    for row in $(seq 1 23); do printf 'OL,%s,\x1bW%s\x7f\x7fFLASHING TEXT AND BLOCKS\r\n' "$row" "$flash"; done
  } > "$work/pages/P$page.tti"
done
printf 'DE,Index\r\nPN,10001\r\nOL,1,Bench\r\n' > "$work/pages/P100.tti"
(cd "$work" && exec "$orvik" orvik.ini -noconsole >stdout.txt 2>&1) &
orvik_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$http/health" && break; sleep 0.1; done

node "$here/bench/teletext_browser_bench.mjs" "http://127.0.0.1:$http" "$seconds"

/usr/bin/python3 - "$http" <<'PY'
import sys, threading, time, urllib.request
port = sys.argv[1]
def run(paths, clients=50, rounds=20):
    times, lock = [], threading.Lock()
    def client():
        for _ in range(rounds):
            for p in paths:
                t0 = time.perf_counter()
                with urllib.request.urlopen(f"http://127.0.0.1:{port}{p}") as r:
                    r.read()
                with lock:
                    times.append((time.perf_counter() - t0) * 1000)
    threads = [threading.Thread(target=client) for _ in range(clients)]
    for t in threads: t.start()
    for t in threads: t.join()
    times.sort()
    return times[int(len(times) * 0.99) - 1]
pages = run(["/teletext", "/term", "/emulator/xterm.js", "/emulator/xterm.css", "/emulator/addon-fit.js"])
font = run(["/font/orvik-mosaic.ttf"] * 5)
print(f"50 clients: /teletext, /term and the emulator's files p99 {pages:.2f} ms; "
      f"/font/ p99 {font:.2f} ms; ratio {pages / font:.2f} (aim: within 2x)")
PY
