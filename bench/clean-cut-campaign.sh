#!/bin/bash
# The clean-cut campaign: over 64 recordings made from seeds (x264 and x265 at presets from
# ultrafast up, constant quality and bit rates, GOPs of 12 to 250 pictures, with and without
# B-frames, 360p to 1080p at 25, 30, 50, 60 and 29.97 fps, AAC mono and stereo in MP4, 16- and
# 24-bit PCM in MOV), each only cut off at a random point of its bytes. For every recording the
# engine's raw streams and the whole job's repaired file are compared unit by unit and packet by
# packet with the uncut recording (tests/jobs/clean_cut_campaign_test.cpp, VANTOREL_CAMPAIGN=all).
# usage: bench/clean-cut-campaign.sh [BUILD_DIR]   (default: build; jobs_tests must be built)
# Prints per recording its seams (video samples right behind an AAC packet that ends in zeros and
# one byte), the units lost and added by the engine and by the job (by NAL type), the sound
# packets lost and bytes added, the job's end; then the totals, the wall time, and last
#   recordings with a lost or added unit: N of M
# Eight rows run side by side (CAMPAIGN_PARALLEL=N for another number: the machine may be
# shared), each encoder on one thread. The clips are made once into
# BUILD_DIR/test-clips and reused; each row's full output is in BUILD_DIR/clean-cut-campaign/.
set -euo pipefail

build=${1:-build}
tests=$build/tests/jobs_tests
logs=$build/clean-cut-campaign
parallel=${CAMPAIGN_PARALLEL:-8}
rm -rf "$logs"
mkdir -p "$logs"
export VANTOREL_CAMPAIGN=all QT_QPA_PLATFORM=offscreen

# The rows' full test names, in the campaign's order.
mapfile -t rows < <("$tests" --gtest_list_tests --gtest_filter='All/CleanCutCampaign.*' 2>/dev/null |
    awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
[ ${#rows[@]} -gt 0 ] || { echo "no campaign rows in $tests" >&2; exit 1; }

start=$(date +%s)
# One row per test program, so that a fault in one row leaves the others standing.
printf '%s\n' "${rows[@]}" | xargs -P "$parallel" -I{} sh -c \
    'name=$(echo "$1" | sed "s|.*/||"); "$0" --gtest_filter="$1" > "$2/$name.log" 2>&1 || true' \
    "$tests" {} "$logs"
seconds=$(( $(date +%s) - start ))

for row in "${rows[@]}"; do
    name=${row##*/}
    line=$(grep -h '^\[campaign\] ' "$logs/$name.log" || true)
    if [ -n "$line" ]; then
        echo "${line#\[campaign\] }"
    else
        echo "$name | did not finish: $(grep -m1 -E 'Failure|Expected|error' "$logs/$name.log" || echo 'see its log')"
    fi
done > "$logs/summary.txt"
cat "$logs/summary.txt"

# The counts of a part "units expected E lost L (..) added A (..)".
awk -F' [|] ' '
    function count(text, word,    m) { return match(text, word " [0-9]+") ? substr(text, RSTART + length(word) + 1, RLENGTH - length(word) - 1) + 0 : 0 }
    NF < 6 { unfinished++; faulty++; next }
    {
        seams += count($2, "seams")
        if (match($2, /[(][0-9]+/)) longSeams += substr($2, RSTART + 1, RLENGTH - 1)
        if ($1 ~ /_bf[1-9]_/) bseams += count($2, "seams")
        expected += count($3, "expected"); lost += count($3, "lost"); added += count($3, "added")
        audioLost += count($4, "lost"); audioAdded += count($4, "bytes added")
        jobOk += ($5 ~ /^job ok /)
        jobLost += count($5, "lost"); jobAdded += count($5, "added")
        jobSoundLost += count($6, "lost"); jobSoundAdded += count($6, "added"); jobSoundOff += ($6 ~ /length off/)
        faulty += count($3, "lost") + count($3, "added") + count($5, "lost") + count($5, "added") > 0
        engineFaulty += count($3, "lost") + count($3, "added") > 0
        jobFaulty += count($5, "lost") + count($5, "added") > 0
    }
    END {
        printf "totals: seams %d (%d with B-frames, %d before a sample of 64-128k) | engine units expected %d lost %d added %d | sound packets lost %d bytes added %d\n",
            seams, bseams, longSeams, expected, lost, added, audioLost, audioAdded
        printf "totals: jobs ok %d of %d | job units lost %d added %d | job AAC packets lost %d added %d, PCM lengths off %d\n",
            jobOk, NR - unfinished, jobLost, jobAdded, jobSoundLost, jobSoundAdded, jobSoundOff
        printf "recordings whose engine stream lost or added a unit: %d, whose job file did: %d, unfinished: %d\n",
            engineFaulty, jobFaulty, unfinished
        printf "wall seconds: %d\n", '"$seconds"'
        printf "recordings with a lost or added unit: %d of %d\n", faulty, NR
    }' "$logs/summary.txt"
