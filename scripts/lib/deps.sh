# Installs the Debian packages Orvik needs to build, test and run, when any is missing.
# Sourced by scripts/run and scripts/test.

ORVIK_PACKAGES=(
  g++ cmake make pkg-config git
  libsqlite3-dev libssl-dev zlib1g-dev libcurl4-openssl-dev nlohmann-json3-dev
  libcrypt-dev libarchive-dev libgtest-dev libgmock-dev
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
  python3-pexpect
  clang libclang-rt-14-dev
)

# Packages wanted only when their command is missing: a node.js that brings its own npm (as
# some images have) conflicts with Debian's npm package.
ORVIK_COMMAND_PACKAGES=(
  npm:npm
)

orvik_missing_packages() {
  local p missing=()
  for p in "${ORVIK_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  for p in "${ORVIK_COMMAND_PACKAGES[@]}"; do
    command -v "${p%%:*}" >/dev/null 2>&1 || missing+=("${p#*:}")
  done
  echo "${missing[@]}"
}

orvik_install_packages() {
  local missing
  missing=$(orvik_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Orvik needs these Debian packages: $missing" >&2
    echo "Install them as root (apt-get install $missing) and run this again." >&2
    exit 1
  fi
  echo "Installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || apt-get update
  # shellcheck disable=SC2086
  apt-get install -y -qq $missing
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
