#!/bin/bash
# The longest functions under src/ (lines from signature to closing brace), by ctags.
# Usage: scripts/longest-functions.sh [COUNT]
cd "$(dirname "$0")/.." || exit 1
ctags --c++-kinds=f --fields=+ne -f - -R src |
    awk -F'\t' '{ l = ""; e = ""
        for (i = 4; i <= NF; i++) {
            if ($i ~ /^line:/) l = substr($i, 6)
            if ($i ~ /^end:/) e = substr($i, 5)
        }
        if (l != "" && e != "") print e - l + 1, $2 ":" l, $1 }' |
    sort -rn | head -"${1:-5}"
