# The sanitizers' settings for running the tests of build-asan/; sourced by the scripts that
# run them. Any report fails the test. Leaks of system libraries (Qt's plugins, fontconfig)
# are suppressed by name in lsan.supp; our own code has no suppression.
_sanitizers=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$_sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
unset _sanitizers
