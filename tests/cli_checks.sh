# Sourced by the command-line tests: a scratch folder removed at exit, `check` to count
# failed conditions, `finish` to end with the verdict. The caller sets `drx` first.
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
failures=0
check() {  # description, then the condition's exit status
  if [ "$2" -ne 0 ]; then echo "FAILED: $1"; failures=$((failures + 1)); fi
}
finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
  echo "Passed"
}
