# The libFuzzer targets of fuzz/: built with clang into their own build folder, and run on their
# committed seeds (scripts/test) or mutated for a while (scripts/fuzz). Sourced after deps.sh.

# Configures and builds every target; the folder is the first argument.
orvik_build_fuzz() {
  local root=$1 build=$2
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DORVIK_FUZZ=ON \
    -DORVIK_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(orvik_jobs)"
}

# The targets' names, one a line, as the build lists them.
orvik_fuzz_targets() {
  cat "$1/fuzz_targets.txt"
}

# Runs each target once over each of its seeds, without mutating: a target that crashes, leaks
# or hangs on a seed fails. Prints one line a target.
orvik_run_fuzz_seeds() {
  local root=$1 build=$2 name seeds failed=0
  for name in $(orvik_fuzz_targets "$build"); do
    seeds=("$root/fuzz/corpus/$name"/*)
    if "$build/fuzz/fuzz_$name" -timeout=20 -rss_limit_mb=2048 "${seeds[@]}" \
      >"$build/fuzz_$name.seeds.log" 2>&1; then
      echo "fuzz seeds: $name: ${#seeds[@]} passed"
    else
      echo "fuzz seeds: $name FAILED (see $build/fuzz_$name.seeds.log):"
      tail -n 30 "$build/fuzz_$name.seeds.log"
      failed=1
    fi
  done
  return $failed
}
