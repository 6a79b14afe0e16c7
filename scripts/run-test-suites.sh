#!/usr/bin/env bash
# Runs each named make target as one test suite, every one of them whatever the others did, and ends with one
# line per suite and a count, so that one failing suite does not hide the next. Exits non-zero when any failed.
# Called by `make test` with the suites of TEST_SUITES; MAKE names the make to run them with.
set -uo pipefail
make="${MAKE:-make}"

names=()
results=()
failed=0
for suite in "$@"; do
  echo "==> $suite"
  started=$SECONDS
  "$make" --no-print-directory "$suite"
  status=$?
  seconds=$((SECONDS - started))
  names+=("$suite")
  if [ "$status" -eq 0 ]; then
    results+=("passed   ${seconds} s")
  else
    results+=("FAILED   ${seconds} s, exit status $status")
    failed=$((failed + 1))
  fi
done

width=0
for suite in "${names[@]}"; do [ "${#suite}" -gt "$width" ] && width=${#suite}; done
echo
echo "test suites:"
for i in "${!names[@]}"; do printf '  %-*s  %s\n' "$width" "${names[$i]}" "${results[$i]}"; done
echo "$(($# - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
