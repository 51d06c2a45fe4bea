#!/usr/bin/env bash
# The public site under load, beside nginx serving a saved copy of the same answer: the home
# page on a board of 100,000 messages in 20 areas, 1,000 oneliners and 30 events,
# /api/page/100, /api/status and a 10 MB public file. wrk with 64 connections, each request on
# its own connection ("Connection: close"), both servers on loopback in the same run, taking
# turns for ROUNDS rounds (min / median / max of the requests a second). nginx runs one worker
# with sendfile on.
#
#   bench/site_bench.sh [path/to/orvik] [SECONDS] [ROUNDS] [PATHS]
#
# PATHS (default all four, space-separated, e.g. "/api/status /file/Area/big.bin") picks the
# answers measured.
# The orvik binary should be a Release build (default build-rel/orvik). Installs nginx-light
# and wrk when they are missing (as root). Aims: the home page, /api/status and the file at
# least 0.9 of nginx's requests a second, /api/page/100 at least half.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/bench_ini.sh
. "$here/bench/lib/bench_ini.sh"
orvik=$(realpath "${1:-$here/build-rel/orvik}")
seconds=${2:-5}
rounds=${3:-5}
paths=${4:-/ /api/page/100 /api/status /file/Area/big.bin}
[ -x "$orvik" ] || { echo "no orvik binary at $orvik (build it: cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel --target orvik)" >&2; exit 1; }
need=()
command -v wrk >/dev/null || need+=(wrk)
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || need+=(nginx-light)
command -v sqlite3 >/dev/null || need+=(sqlite3)
if [ ${#need[@]} -gt 0 ]; then
  apt-get install -y "${need[@]}" >/dev/null || { echo "install ${need[*]} first" >&2; exit 1; }
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

work=$(mktemp -d)
# nginx's worker runs as nobody: the folder must be open to it (mktemp makes it 0700), or every
# answer it gives is a 403.
chmod 755 "$work"
orvik_pid=""
nginx_pid=""
cleanup() {
  [ -n "$orvik_pid" ] && kill "$orvik_pid" 2>/dev/null && wait "$orvik_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

http=$(free_port)
web=$(free_port)
mkdir -p "$work/board/pages" "$work/static/api/page" "$work/board/files/Area" "$work/static/file/Area"
head -c 10485760 /dev/urandom > "$work/board/files/Area/big.bin"
# The same file for both (a second name for it): a copy can lie in the page cache in larger
# pieces than the file written by head, which makes every sendfile of it cheaper, so two files
# would measure the page cache rather than the servers.
ln "$work/board/files/Area/big.bin" "$work/static/file/Area/big.bin"
write_bench_ini "$work/board/orvik.ini" "$http" 32
printf 'DE,Index\r\nPN,10000\r\nOL,1,\x01Welcome to the bench board\r\nFL,101,102,103,104,105,106\r\n' \
  > "$work/board/pages/P100.tti"

start_orvik() {
  (cd "$work/board" && exec "$orvik" orvik.ini -noconsole >stdout.txt 2>&1) &
  orvik_pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$http/health" && return 0
    sleep 0.1
  done
  echo "orvik did not come up" >&2
  exit 1
}

# First start makes the schema; the seed goes in while the server is down.
start_orvik
kill "$orvik_pid"; wait "$orvik_pid" 2>/dev/null || true; orvik_pid=""
sqlite3 "$work/board/data/orvik.db" <<'SQL'
DELETE FROM messages; DELETE FROM areas; DELETE FROM oneliners; DELETE FROM events;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)
INSERT INTO areas(id, name, description, readlevel, sort) SELECT i, 'Area ' || i, 'About it',
  CASE WHEN i % 5 = 0 THEN 20 ELSE 10 END, i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO messages(id, area, fromuser, fromname, toname, subject, body, posted, replyto)
  SELECT i, 1 + i % 20, 1, 'Writer ' || (i % 97), 'All', 'Subject number ' || i,
  'A message body of some length, line after line.', strftime('%s','now') - 100000 + i, 0 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO oneliners(user, name, text, posted) SELECT 1, 'Caller ' || i, 'Hello from the wall, '
  || i, strftime('%s','now') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
INSERT INTO events(day, time, title, place, name) SELECT date('now', 'localtime', '+' || i ||
  ' days'), '20:00', 'Meeting ' || i, 'The hall', 'Sysop' FROM n;
SQL
start_orvik

curl -s "http://127.0.0.1:$http/" > "$work/static/index.html"
curl -s "http://127.0.0.1:$http/api/page/100" > "$work/static/api/page/100"
curl -s "http://127.0.0.1:$http/api/status" > "$work/static/api/status"
cmp -s "$work/board/files/Area/big.bin" <(curl -s "http://127.0.0.1:$http/file/Area/big.bin") ||
  { echo "the file did not arrive whole" >&2; exit 1; }
grep -q "Latest messages" "$work/static/index.html" || { echo "no home page" >&2; exit 1; }

mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" <<NGINX
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  types { text/html html; }
  default_type application/json;
  server {
    listen 127.0.0.1:$web;
    root $work/static;
    index index.html;
  }
}
NGINX
"$nginx_bin" -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$web/" && break; sleep 0.1; done
for path in / /api/page/100 /api/status /file/Area/big.bin; do
  for server in "$http" "$web"; do
    code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$server$path")
    [ "$code" = 200 ] || { echo "$path on port $server answers $code, not 200" >&2; exit 1; }
  done
done

# Requests a second and p99 (ms) of one wrk run.
measure() {
  local out rps p99
  out=$(wrk -t4 -c64 -d"${seconds}s" --latency -H "Connection: close" "$1")
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {v = $2; if (v ~ /us$/) {sub(/us/, "", v); v /= 1000}
             else if (v ~ /ms$/) {sub(/ms/, "", v)} else if (v ~ /s$/) {sub(/s/, "", v); v *= 1000}
             print v}' <<<"$out")
  echo "$rps $p99"
}

# min / median / max of a list of numbers.
spread() {
  tr ' ' '\n' <<<"$*" | sort -g | awk '{ v[NR] = $1 } END { printf "%.0f/%.0f/%.0f", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
median() {
  tr ' ' '\n' <<<"$*" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds of ${seconds}s"
printf '%-22s %22s %9s %22s %9s %6s\n' "answer" "orvik req/s min/med/max" "p99 ms" "nginx req/s min/med/max" "p99 ms" "ratio"
for path in $paths; do
  o_all=""; n_all=""; o_p=""; n_p=""
  for _ in $(seq "$rounds"); do
    read -r rps p99 < <(measure "http://127.0.0.1:$http$path"); o_all+="$rps "; o_p+="$p99 "
    read -r rps p99 < <(measure "http://127.0.0.1:$web$path"); n_all+="$rps "; n_p+="$p99 "
  done
  ratio=$(awk -v a="$(median $o_all)" -v b="$(median $n_all)" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-22s %22s %9s %22s %9s %6s\n' "$path" "$(spread $o_all)" "$(median $o_p)" \
    "$(spread $n_all)" "$(median $n_p)" "$ratio"
done
echo "home page: $(wc -c < "$work/static/index.html") bytes; /api/page/100: $(wc -c < "$work/static/api/page/100") bytes; /api/status: $(wc -c < "$work/static/api/status") bytes"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
