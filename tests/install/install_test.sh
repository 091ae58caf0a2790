#!/usr/bin/env bash
# The installed programs work on their own, run from any folder.
#
#   install_test.sh prefix BUILD_DIR   stage an install (DESTDIR and --prefix)
#                                      and run the staged optrun
#   install_test.sh package DEB_FILE   install the package with dpkg -i, run
#                                      /usr/bin/optrun, remove it with dpkg -r
#                                      (root only; changes the system)
set -euo pipefail

programs=(variator selector optrun)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A short run from an empty folder that has nothing to do with the build.
check_run() {
  local optrun=$1 folder
  folder=$(mktemp -d)
  (cd "$folder" && "$optrun" run --quiet --maxgen 20 >output.txt 2>&1) ||
    fail "$optrun run failed: $(cat "$folder/output.txt")"
  local summary
  summary=$(find "$folder/runs" -name summary.json)
  [[ -n $summary ]] || fail "$optrun run wrote no summary.json in $folder/runs"
  grep -q '"generations": 20,' "$summary" || fail "$summary does not record 20 generations"
  grep -q '"ended_by": "generation limit"' "$summary" || fail "$summary: run did not end normally"
  rm -rf "$folder"
  echo "ok: $optrun ran from an empty folder"
}

# man finds each page where it was installed.
check_man_pages() {
  local man_root=$1
  command -v man >/dev/null || { echo "man not found (man-db): pages not looked up"; return; }
  local program page
  for program in "${programs[@]}"; do
    page=$(MANPATH=$man_root man -w 1 "$program" 2>/dev/null) || fail "man does not find $program(1)"
    [[ $page == "$man_root/man1/$program.1.gz" ]] || fail "man finds $program(1) at $page"
  done
  echo "ok: man finds the three pages in $man_root"
}

test_prefix() {
  local build=$1
  stage=$(mktemp -d) # global: the trap runs after this function has returned
  trap 'rm -rf "$stage"' EXIT
  DESTDIR=$stage cmake --install "$build" --prefix /opt/variator >/dev/null
  local root=$stage/opt/variator program
  for program in "${programs[@]}"; do
    [[ -x $root/bin/$program ]] || fail "$root/bin/$program was not installed"
  done
  check_run "$root/bin/optrun"
  check_man_pages "$root/share/man"
}

test_package() {
  local deb=$1
  [[ -f $deb ]] || fail "no package file $deb"
  [[ $(id -u) -eq 0 ]] || fail "dpkg -i needs root"
  name=$(dpkg-deb --field "$deb" Package) # global, for the trap
  ! dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed' ||
    fail "$name is installed already; remove it first (dpkg -r $name)"
  trap 'dpkg -r "$name" >/dev/null 2>&1 || true' EXIT
  dpkg -i "$deb" >/dev/null
  check_run /usr/bin/optrun
  check_man_pages /usr/share/man
  dpkg -r "$name" >/dev/null
  trap - EXIT
  local program
  for program in "${programs[@]}"; do
    [[ ! -e /usr/bin/$program ]] || fail "dpkg -r left /usr/bin/$program"
    [[ ! -e /usr/share/man/man1/$program.1.gz ]] || fail "dpkg -r left $program.1.gz"
  done
  echo "ok: dpkg -r removed $name"
}

case "${1:-}" in
prefix) test_prefix "$2" ;;
package) test_package "$2" ;;
*) echo "usage: install_test.sh prefix BUILD_DIR | package DEB_FILE" >&2; exit 2 ;;
esac
