# shellcheck shell=bash
# Installs the Debian packages Orvik needs, when any is missing, in sets: "build" (building and
# running the server: scripts/run), "test" (the suite's clients, servers and tools) and "fuzz"
# (clang for the fuzz targets). Sourced by scripts/run, scripts/test and scripts/fuzz:
#   orvik_install_packages build test fuzz
# No install leaves a service of its own running or enabled: the suite starts the servers it
# talks to (sshd, ngircd, binkd, jamnntpd ...) itself, on ports of its own, and a service left
# running would hold the board's own ports (ngircd 6667, binkd 24554) or open an SSH server.

# Building and running: the compiler, the libraries, and npm for the web terminal's emulator.
ORVIK_BUILD_PACKAGES=(
  g++ cmake make pkg-config git
  libsqlite3-dev libssl-dev zlib1g-dev libcurl4-openssl-dev nlohmann-json3-dev
  libcrypt-dev libarchive-dev
)

# The test suite: GoogleTest, the real clients and peers the end-to-end tests talk to, the
# browser, the chess engine referee, and the tools the checks read files with.
ORVIK_TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  openssl python3 openssh-client lrzsz curl socat python3-serial
  tmux sqlite3 zip unzip
  sshpass python3-paramiko openssh-server
  telnet nodejs python3-pil
  python3-fonttools fonttools fontconfig libsixel-bin
  chromium util-linux
  libxml2-utils python3-feedparser jq
  netcat-openbsd python3-websockets python3-cryptography ansilove python3-pyte
  suck crashmail jamnntpd binkd stockfish
  python3-irc finger lynx irssi ngircd
  python3-pexpect faketime
)

# The fuzz targets (scripts/fuzz, and their seeds in scripts/test): clang with libFuzzer.
ORVIK_FUZZ_PACKAGES=(
  clang libclang-rt-14-dev
)

# Packages wanted only when their command is missing: a node.js that brings its own npm (as
# some images have) conflicts with Debian's npm package.
ORVIK_BUILD_COMMAND_PACKAGES=(
  npm:npm
)

# The missing packages of the sets named.
orvik_missing_packages() {
  local set p missing=() packages=() commands=()
  for set in "$@"; do
    case "$set" in
      build)
        packages+=("${ORVIK_BUILD_PACKAGES[@]}")
        commands+=("${ORVIK_BUILD_COMMAND_PACKAGES[@]}")
        ;;
      test) packages+=("${ORVIK_TEST_PACKAGES[@]}") ;;
      fuzz) packages+=("${ORVIK_FUZZ_PACKAGES[@]}") ;;
      *)
        echo "orvik_missing_packages: no package set $set" >&2
        return 2
        ;;
    esac
  done
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  for p in "${commands[@]}"; do
    command -v "${p%%:*}" >/dev/null 2>&1 || missing+=("${p#*:}")
  done
  echo "${missing[@]}"
}

# Every installed package, one a line, sorted.
orvik_installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' 2>/dev/null |
    awk '$1 == "ii" { print $2 }' | sort
}

# Debian's way to keep an install from starting services: while /usr/sbin/policy-rc.d exits
# 101, invoke-rc.d and deb-systemd-invoke start nothing. One that is there already is left
# alone; the one made here is taken away again, also when the install fails.
# (ORVIK_POLICY_RC and ORVIK_SYSTEMD_DIR name other places for the scripts' own tests.)
ORVIK_POLICY_RC=${ORVIK_POLICY_RC:-/usr/sbin/policy-rc.d}
orvik_policy_made=""
orvik_deny_service_starts() {
  [ -e "$ORVIK_POLICY_RC" ] && return 0
  printf '#!/bin/sh\n# Made by Orvik'"'"'s scripts/lib/deps.sh for the time of an install.\nexit 101\n' \
    >"$ORVIK_POLICY_RC"
  chmod 755 "$ORVIK_POLICY_RC"
  orvik_policy_made=1
  trap orvik_allow_service_starts EXIT INT TERM
}
orvik_allow_service_starts() {
  if [ -n "$orvik_policy_made" ]; then
    rm -f "$ORVIK_POLICY_RC"
    orvik_policy_made=""
  fi
  trap - EXIT INT TERM
}

# The packages given were just installed: each service they ship is stopped (in case a policy
# of the machine's own let it start) and disabled, so that it doesn't start with the machine
# either. Services of packages that were there before are the machine's, and stay as they are.
orvik_quiet_new_services() {
  local p unit name booted="" quieted=()
  [ -d "${ORVIK_SYSTEMD_DIR:-/run/systemd/system}" ] && booted=1
  for p in "$@"; do
    while read -r unit; do
      name=${unit##*/}
      case "$name" in *@.service | *@.socket) continue ;; esac
      if [ -n "$booted" ]; then
        systemctl disable --now "$name" >/dev/null 2>&1 || true
      elif command -v systemctl >/dev/null 2>&1; then
        systemctl disable "$name" >/dev/null 2>&1 || true
      fi
      quieted+=("$name")
    done < <(dpkg -L "$p" 2>/dev/null | grep -E '^/(usr/)?lib/systemd/system/[^/]+\.(service|socket)$')
    while read -r unit; do
      name=${unit##*/}
      if [ -n "$booted" ]; then
        systemctl stop "$name" >/dev/null 2>&1 || true
      else
        "$unit" stop >/dev/null 2>&1 || true
      fi
      update-rc.d "$name" disable >/dev/null 2>&1 || true
      quieted+=("$name")
    done < <(dpkg -L "$p" 2>/dev/null | grep -E '^/etc/init\.d/[^/]+$')
  done
  [ ${#quieted[@]} -eq 0 ] && return 0
  echo "Stopped and disabled the services these packages brought (the tests start their own):"
  echo "  $(printf '%s\n' "${quieted[@]}" | sort -u | xargs)"
}

# Installs what is missing of the sets named ("build", "test", "fuzz"), as root; otherwise
# says what to install and ends.
orvik_install_packages() {
  local missing before after new
  missing=$(orvik_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Orvik needs these Debian packages: $missing" >&2
    echo "Install them as root (apt-get install $missing) and run this again." >&2
    exit 1
  fi
  echo "Installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  before=$(orvik_installed_packages)
  orvik_deny_service_starts
  apt-get -q update
  # shellcheck disable=SC2086
  apt-get install -y $missing
  orvik_allow_service_starts
  after=$(orvik_installed_packages)
  new=$(comm -13 <(echo "$before") <(echo "$after"))
  # shellcheck disable=SC2086
  orvik_quiet_new_services $new
}

orvik_jobs() {
  local n
  n=$(nproc 2>/dev/null || echo 4)
  echo "$n"
}

# The web terminal's emulator (pinned in src/web/site/emulator/package.json and its lock file),
# from the npm registry; the build puts its files into the server.
orvik_install_emulator() {
  local dir="$1/src/web/site/emulator"
  [ -f "$dir/node_modules/@xterm/xterm/lib/xterm.js" ] &&
    [ -f "$dir/node_modules/@xterm/addon-fit/lib/addon-fit.js" ] && return 0
  npm ci --prefix "$dir" --no-audit --no-fund
}
