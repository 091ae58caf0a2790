#!/usr/bin/env bash
# The manual pages against the programs: every long option a command's --help
# prints is documented in its man page, and the page documents no other.
#
#   man_pages_test.sh BIN_DIR MAN_DIR
#
# Keeping them in step: a program without subcommands lists its options under
# `.SH OPTIONS`; a subcommand lists them under `.SS "PROGRAM SUB ..."` (for
# example `.SS "optrun campaign run"`). Each option is a `.TP` item whose tag
# line names it, as in `\fB\-\-seed\fR \fIN\fR`. Subcommands are found by
# walking the Subcommands lists of --help, so a new command or option fails
# here until its man page has it.
set -uo pipefail
bin_dir=$1
man_dir=$2

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Long option names in a --help text, without help itself.
help_options() {
  sed -n 's/^ \{1,\}\(-[A-Za-z0-9],\)\{0,1\}--\([A-Za-z0-9][A-Za-z0-9-]*\).*/\2/p' |
    grep -vx help | sort -u
}

# Names listed under "Subcommands:" in a --help text.
help_subcommands() {
  awk '/^Subcommands:/ { on = 1; next } on && /^$/ { on = 0 } on && /^  [^ ]/ { print $1 }'
}

# "COMMAND<TAB>option" for every option item in a man page, COMMAND being the
# program for `.SH OPTIONS` and the heading's words for a `.SS`.
man_options() {
  local program=$1 page=$2
  awk -v program="$program" '
    /^\.SH/ { key = ($0 ~ /^\.SH "?OPTIONS"?$/) ? program : ""; next }
    /^\.SS/ { key = $0; sub(/^\.SS +"?/, "", key); sub(/"$/, "", key)
              if (index(key, program " ") != 1) key = ""; next }
    /^\.TP/ { tag = 1; next }
    tag { tag = 0
          if (key == "") next
          line = $0; gsub(/\\f[BIRP]/, "", line); gsub(/\\-/, "-", line)
          if (match(line, /--[A-Za-z0-9][A-Za-z0-9-]*/))
            print key "\t" substr(line, RSTART + 2, RLENGTH - 2) }
  ' "$page" | grep -v $'\thelp$' | sort -u
}

# "COMMAND<TAB>option" for every command reachable from `program`.
program_options() {
  local program=$1
  shift
  local help
  if ! help=$("$bin_dir/$program" "$@" --help 2>&1); then
    fail "$program $* --help failed"
    return
  fi
  local command="$program${*:+ $*}"
  help_options <<<"$help" | sed "s/^/$command\t/"
  local sub
  for sub in $(help_subcommands <<<"$help"); do
    program_options "$program" "$@" "$sub"
  done
}

check_options() {
  local program=$1 page=$man_dir/$1.1
  local in_help in_man
  in_help=$(program_options "$program" | sort -u)
  in_man=$(man_options "$program" "$page")
  while IFS=$'\t' read -r command option; do
    [[ -n $command ]] && fail "$command --$option is missing from $program.1"
  done < <(comm -23 <(echo "$in_help") <(echo "$in_man"))
  while IFS=$'\t' read -r command option; do
    [[ -n $command ]] && fail "$program.1 documents --$option for $command, which has no such option"
  done < <(comm -13 <(echo "$in_help") <(echo "$in_man"))
  [[ -n $in_help ]] || fail "no options found in $program --help"
}

# man shows the page without a warning.
check_rendering() {
  local page=$man_dir/$1.1 warnings
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$1.1 renders with warnings: $warnings"
}

for program in selector optrun; do
  check_options "$program"
done
if command -v man >/dev/null; then
  for program in variator selector optrun; do
    check_rendering "$program"
  done
else
  echo "man not found (man-db): rendering not checked"
fi

[[ $failures -eq 0 ]] && echo "man pages match the programs"
exit $((failures > 0))
