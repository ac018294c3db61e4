#!/usr/bin/env bash
# Writes tests/tscheck/expected/*.json, the figures ExpectedJson compares with, by running the test with
# a reference plexwright-cli (a build of the checker before a change that must not change its results)
# in place of the one under test.
# Usage: tests/tscheck/make_expected_json.sh REFERENCE_PLEXWRIGHT_CLI [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
ref=$(realpath "$1")
build=${2:-build}
TSCHECK_WRITE_EXPECTED=$ref "$build/tests/tscheck/tscheck_tests" --gtest_filter='ExpectedJson.*'
ls -l tests/tscheck/expected
