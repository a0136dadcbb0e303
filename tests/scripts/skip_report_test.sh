#!/usr/bin/env bash
# The test command's report of skipped cases (scripts/lib/ctest-with-skips), run as scripts/test runs it on a
# small CTest project of skipping-tests programs (tests/fixtures/skipping_tests): CTest's own summary stays
# as it is, the report follows it, and the exit status stays CTest's.
# skip_report_test.sh SKIPPING_TESTS_PROGRAM
set -uo pipefail
sample=$(realpath "$1")
runner="$(cd "$(dirname "$0")/../.." && pwd)/scripts/lib/ctest-with-skips"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

namespaces="the system refuses user namespaces: unshare(CLONE_NEWUSER) failed (Operation not permitted)"
# Three test executables as CTest sees them; the last fails when FAIL is set.
project() {
  cat > "$dir/CTestTestfile.cmake" <<CTEST
add_test(first "$sample")
set_tests_properties(first PROPERTIES ENVIRONMENT "SKIP_CASES=Case.One=$namespaces|Case.Two=$namespaces|Case.Three=|Case.Four=needs a second user")
add_test(second "$sample")
set_tests_properties(second PROPERTIES ENVIRONMENT "SKIP_CASES=Case.Four=$namespaces")
add_test(third "$sample")
set_tests_properties(third PROPERTIES ENVIRONMENT "FAIL_CASES=$1")
CTEST
}

# run NAME EXPECTED_STATUS: runs the test command's ctest step in the project; its output is in $dir/out.
run() {
  (cd "$dir" && "$runner" --output-on-failure -j 2 > "$dir/out" 2>&1)
  local status=$?
  if [[ $status != "$2" ]]; then
    echo "FAIL [$1]: exit status $status, expected $2"
    failed=1
  fi
}
has_line() {  # NAME LINE: the output holds LINE, whole
  if ! grep -qFx -- "$2" "$dir/out"; then
    echo "FAIL [$1]: no line \"$2\" in:"
    sed 's/^/  | /' "$dir/out"
    failed=1
  fi
}
lacks() {  # NAME TEXT
  if grep -qF -- "$2" "$dir/out"; then
    echo "FAIL [$1]: \"$2\" in:"
    sed 's/^/  | /' "$dir/out"
    failed=1
  fi
}

# Each reason once, with how many cases it skipped and which CTest tests they were in.
project ""
run "all pass" 0
has_line "all pass" "100% tests passed, 0 tests failed out of 3"
has_line "all pass" "5 tests skipped (CTest counts them among the passed), because:"
has_line "all pass" "     3  $namespaces  [first, second]"
has_line "all pass" "     1  needs a second user  [first]"
has_line "all pass" "     1  (no reason given)  [first]"
# The same order whichever test ended first: the reason skipping most first, then by reason, tests by name.
[[ "$(grep -A3 'tests skipped' "$dir/out" | tail -3 | sed 's/^ *[0-9]*  //; s/  \[.*//')" == \
   "$namespaces"$'\n'"(no reason given)"$'\n'"needs a second user" ]] ||
  { echo "FAIL [all pass]: the reasons are not in order:"; sed 's/^/  | /' "$dir/out"; failed=1; }
# Nothing of the report lands before CTest's summary.
[[ "$(grep -n 'tests skipped' "$dir/out" | cut -d: -f1)" -gt "$(grep -n 'tests passed' "$dir/out" | cut -d: -f1)" ]] ||
  { echo "FAIL [all pass]: the report comes before CTest's summary"; failed=1; }

# A failure keeps CTest's exit status and its list of failed tests; the skips are still told.
project "Case.Four"
run "one fails" 8
has_line "one fails" "67% tests passed, 1 tests failed out of 3"
has_line "one fails" "5 tests skipped (CTest counts them among the passed), because:"
grep -qE '^[[:space:]]+[0-9]+ - third \(Failed\)$' "$dir/out" ||
  { echo "FAIL [one fails]: CTest's list of failed tests is missing"; sed 's/^/  | /' "$dir/out"; failed=1; }

# No skip, no report.
cat > "$dir/CTestTestfile.cmake" <<CTEST
add_test(plain "$sample")
CTEST
run "no skip" 0
has_line "no skip" "100% tests passed, 0 tests failed out of 1"
lacks "no skip" "skipped"

exit "$failed"
