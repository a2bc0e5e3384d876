# Shared by the packaging tests: a scratch folder removed on exit, failures
# that say what was expected, and tshost run with registries of the test's own
# only (nothing from the caller's environment or the machine).
set -euo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_contains TEXT PATTERN WHAT
expect_contains() {
  grep -qF -- "$2" <<<"$1" || fail "$3: expected \"$2\" in:"$'\n'"$1"
}

# Every ELF file under a folder has a RUNPATH relative to $ORIGIN, or none.
check_runpaths() {
  local file runpath
  while IFS= read -r file; do
    head -c 4 "$file" | grep -q ELF || continue
    runpath=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    [ -z "$runpath" ] || [[ "$runpath" == '$ORIGIN'* ]] || fail "$file has the search path $runpath"
  done < <(find "$1" -type f)
}

# in_registries USER-FILE SYSTEM-FILE COMMAND...: no other registry, no
# library path of the caller's.
in_registries() {
  local user=$1 system=$2
  shift 2
  (cd "$scratch" && env -u LD_LIBRARY_PATH -u TS_BUILD_DIR HOME="$scratch/home" \
     TESSALY_REGISTRY="$user" TESSALY_SYSTEM_REGISTRY="$system" "$@")
}
