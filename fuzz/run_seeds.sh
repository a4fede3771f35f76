#!/bin/sh
# Runs every fuzz target of a build folder over its seed corpus, and then for
# a few thousand mutations of it, with a fixed random seed so that a failure
# repeats. Usage: fuzz/run_seeds.sh BUILD_FOLDER [RUNS]
set -eu
build=$1
runs=${2:-2000}
here=$(cd "$(dirname "$0")" && pwd)
for name in xml settings message image project list; do
    work=$(mktemp -d)
    # The seeds are copied: libFuzzer adds what it finds to its first folder.
    cp "$here/corpus/$name/"* "$work/"
    echo "fuzz_$name: $(ls "$work" | wc -l) seeds, $runs runs"
    "$build/fuzz/fuzz_$name" -seed=1 -runs="$runs" -max_len=4096 -rss_limit_mb=2048 \
        -timeout=25 "$work" > "$work.log" 2>&1 || {
        cat "$work.log"
        echo "fuzz_$name failed"
        exit 1
    }
    rm -rf "$work" "$work.log"
done
