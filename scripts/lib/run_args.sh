# shellcheck shell=bash
# The command line scripts/run hands to orvik, which it starts in work/. Sourced by scripts/run.
#   orvik_run_arguments "$@"    fills ORVIK_RUN_ARGS
# A server start takes the caller's ini when one is given (a relative path is taken from the
# folder scripts/run is run in), else work/orvik.ini. A tool, the help or a mistyped option as
# the first argument goes to orvik as it is: a tool runs on work/orvik.ini.
ORVIK_RUN_ARGS=()
orvik_run_arguments() {
  local a ini="" rest=""
  ORVIK_RUN_ARGS=()
  case "${1:-}" in
    "" | -console | -noconsole) ;;
    -* | "/?")
      ORVIK_RUN_ARGS=("$@")
      return 0
      ;;
  esac
  for a in "$@"; do
    if [ -n "$rest" ]; then
      ORVIK_RUN_ARGS+=("$a")
      continue
    fi
    case "$a" in
      -console | -noconsole) ORVIK_RUN_ARGS+=("$a") ;;
      # The help, a tool option out of place (orvik ignores it and what follows) or a mistyped
      # option: the rest is orvik's to read.
      -* | "/?")
        ORVIK_RUN_ARGS+=("$a")
        rest=1
        ;;
      /*)
        ORVIK_RUN_ARGS+=("$a")
        ini=1
        ;;
      *)
        ORVIK_RUN_ARGS+=("$PWD/$a")
        ini=1
        ;;
    esac
  done
  [ -n "$ini" ] || ORVIK_RUN_ARGS+=(orvik.ini)
}
