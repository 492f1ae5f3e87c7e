#!/bin/sh
# Runs a test binary; when LeakSanitizer's own stop-the-world tracer crashes at exit (it does,
# now and then, after GL tests on a loaded machine: "Tracer caught signal 11", a fault of the
# checker, not a leak report), the run is made again, three runs at most. Any other failure
# stands as it is.
out=$(mktemp)
for run in 1 2 3; do
  "$@" >"$out" 2>&1
  rc=$?
  if [ "$rc" -eq 0 ] || ! grep -q "LeakSanitizer has encountered a fatal error" "$out" ||
     grep -q "detected memory leaks" "$out"; then
    break
  fi
  [ "$run" -eq 3 ] || echo "retry_on_checker_crash: the leak checker crashed at exit; running again"
done
cat "$out"
rm -f "$out"
exit "$rc"
