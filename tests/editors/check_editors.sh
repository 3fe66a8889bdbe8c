#!/usr/bin/env bash
# The editor support of editors/ loads and colours DRX as intended: Vim's ftdetect, ftplugin and
# syntax files without an error, and the TextMate grammar of the VS Code extension, on
# the pieces of sample.drx listed in highlight_cases.tsv.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
for tool in vim python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (scripts/deps.sh test installs it)"
    [ "${CI:-}" = true ] && exit 1  # CI: every test must run
    exit 77                         # skipped
  fi
done
editors="$here/../../editors"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0

for f in package.json language-configuration.json syntaxes/drx.tmLanguage.json; do
  python3 -c 'import json, sys; json.load(open(sys.argv[1], encoding="utf-8"))' "$editors/vscode/$f" ||
    { echo "editors/vscode/$f is not JSON"; failed=1; }
done
python3 "$here/check_textmate_grammar.py" "$editors/vscode/syntaxes/drx.tmLanguage.json" \
  "$here/sample.drx" "$here/highlight_cases.tsv" || failed=1

# -es: no terminal; errors in the syntax file set v:errmsg and leave a message.
report="$scratch/vim-report"
messages="$scratch/vim-messages"
DRX_VIM_REPORT="$report" HOME="$scratch" timeout 60 vim -es -u NONE -i NONE -N \
  --cmd "set rtp^=$editors/vim" --cmd "set verbosefile=$messages" \
  -c 'filetype plugin on' -c 'syntax on' -S "$here/check_vim_syntax.vim" </dev/null || true
if [ ! -f "$report" ]; then
  echo "vim did not finish the check"; cat "$messages" 2>/dev/null; failed=1
elif [ -s "$report" ]; then
  echo "vim:"; cat "$report"; failed=1
fi
if grep -q 'E[0-9]\+:' "$messages" 2>/dev/null; then
  echo "vim reported errors:"; grep 'E[0-9]\+:' "$messages"; failed=1
fi
[ "$failed" = 0 ] && echo "editors: all checks passed"
exit "$failed"
