#!/usr/bin/env bash
# Runs the status line's number-text test with the user's decimal separator
# set to a comma in the regional settings (the prefix's registry), then puts
# the setting back as it was.
# Usage: comma-separator.sh UNIT_TESTS_EXE
set -u
program=${1:?unit tests program}
key='HKCU\Control Panel\International'
wine reg query "$key" /v sDecimal >/tmp/sparks-sdecimal.$$ 2>&1
previous=$(tr -d '\r' </tmp/sparks-sdecimal.$$ | awk '$1 == "sDecimal" {print $3}')
rm -f /tmp/sparks-sdecimal.$$
wine reg add "$key" /v sDecimal /t REG_SZ /d , /f >/dev/null 2>&1 || { echo "comma-separator: cannot set sDecimal"; exit 1; }
SPARKS_EXPECT_SEPARATOR=, wine "$program" --gtest_filter=NumberText.UsesTheUserDecimalSeparator
status=$?
if [ -n "$previous" ]; then
  wine reg add "$key" /v sDecimal /t REG_SZ /d "$previous" /f >/dev/null 2>&1
else
  wine reg delete "$key" /v sDecimal /f >/dev/null 2>&1
fi
exit $status
