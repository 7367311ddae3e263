# Shared by scripts/run and scripts/test: installing what is missing, the locale, the Wine prefix.
# Sourced by bash with $nimbrel_root set.
set -euo pipefail

# The sourcing script's own arguments, for starting it afresh (ensure_locale).
nimbrel_script_args=("$@")

nimbrel_packages=(
  cmake make git googletest locales clang-format unzip
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64
)
# fonts-wine: the Marlett glyphs of window frames' caption buttons on a display.
nimbrel_display_packages=(xvfb xauth x11-apps imagemagick fonts-ipafont-gothic fonts-wine)

log() { printf '[nimbrel] %s\n' "$*" >&2; }

# ensure_packages PKG...: installs the packages that are missing; never reinstalls.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    log "missing packages: ${missing[*]}"
    log "install them as root with:"
    printf '  apt-get update && apt-get install -y --no-install-recommends %s\n' "${missing[*]}" >&2
    exit 1
  fi
  log "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The locales of the test prefixes: Japanese (ANSI code page 932), English (1252) and Hindi (under
# Wine 8 the ANSI code page 65001, as Windows' "Use Unicode UTF-8" gives it).
nimbrel_locales=(ja_JP en_US hi_IN)
ensure_locale() {
  local l missing=()
  for l in "${nimbrel_locales[@]}"; do
    locale -a 2>/dev/null | grep -qi "^$l\.utf-\?8$" || missing+=("$l")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    log "the locales ${missing[*]/%/.UTF-8} are needed; as root: add a line \"<name> UTF-8\" for each to /etc/locale.gen and run locale-gen"
    exit 1
  fi
  log "generating the locales ${missing[*]/%/.UTF-8}"
  for l in "${missing[@]}"; do
    grep -q "^$l.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null || echo "$l.UTF-8 UTF-8" >> /etc/locale.gen
  done
  locale-gen >/dev/null
  # This shell looked up its locale before the locale archive existed, and the C library keeps
  # that answer for the life of the process: every later switch to ja_JP.UTF-8 here (the Wine
  # environment sets LC_ALL) would fail with a warning. The script starts afresh instead.
  exec "$0" "${nimbrel_script_args[@]}"
}

# prepare_prefix GRAPHICS: makes the private Wine prefix once (GRAPHICS is "null" for tests,
# "x11" for a display) and starts a persistent wineserver with Wine's services already running,
# so that no test process starts them and hands them its output pipe.
prepare_prefix() {
  local graphics=$1
  . "$nimbrel_root/scripts/lib/wine-env.sh"
  lock_prefix || return 1
  # A server left running for this prefix (a persistent one never exits by itself) would make the
  # waits below wait for ever.
  "$NIMBREL_WINESERVER" -k >/dev/null 2>&1 || true
  "$NIMBREL_WINESERVER" -w >/dev/null 2>&1 || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    log "creating the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$NIMBREL_WINE" wineboot -i </dev/null >/dev/null 2>&1 || true
    "$NIMBREL_WINESERVER" -w
  fi
  "$NIMBREL_WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$graphics" /f </dev/null >/dev/null 2>&1
  # A program that crashes ends at once with its exception code instead of waiting in the
  # debugger, so a test sees the crash rather than its own timeout.
  "$NIMBREL_WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    </dev/null >/dev/null 2>&1
  "$NIMBREL_WINESERVER" -w
  "$NIMBREL_WINESERVER" -p
  "$NIMBREL_WINE" wineboot </dev/null >/dev/null 2>&1 || true
}

# hold_desktop: brings Wine's desktop up and keeps it up until the server stops, as a Windows
# session's desktop is. Wine closes a desktop a moment after its last process has gone, so between
# two tests it went, and each test started it afresh: about a second more per test, windows made
# while it starts race the desktop's own (a message-only window could land where other processes
# do not look), and the desktop process inherited that test's output pipe. The holder has no
# window, so a session end skips it; its standard streams are not the caller's.
hold_desktop() {
  local ready=$WINEPREFIX/drive_c/desktop-held i
  rm -f "$ready"
  "$NIMBREL_WINE" "$nimbrel_root/build/win64/tools/nimbrelctl/nimbrelctl.exe" hold-desktop \
    'C:\desktop-held' </dev/null >/dev/null 2>&1 &
  for i in $(seq 300); do
    [ -e "$ready" ] && return 0
    sleep 0.1
  done
  log "the Wine desktop did not come up within 30 s"
  return 1
}

stop_prefix() {
  . "$nimbrel_root/scripts/lib/wine-env.sh"
  "$NIMBREL_WINESERVER" -k >/dev/null 2>&1 || true
  unlock_prefix
}

# lock_prefix: makes this script the only user of $WINEPREFIX until unlock_prefix (stop_prefix) or
# its end. prepare_prefix stops whatever server runs for the prefix and stop_prefix stops it at the
# end, so a second run in the same prefix (a selection started while the whole suite runs in the
# same worktree) killed the first one's server under it: the test process that was starting lost
# its connection and ended at once without a word (ctest: "Required regular expression not found",
# empty output), a CreateProcess inside Wine failed, a program under test vanished. A second run
# now waits until the first has let go of the prefix (at most 30 min). The lock is flock(1) on
# $WINEPREFIX.lock, held by a small process that lives as long as this script: no Wine process
# started here inherits it, so a server left behind by a killed run never holds it.
nimbrel_lock_pid=
nimbrel_locked_prefix=
lock_prefix() {
  local lock=$WINEPREFIX.lock ready
  [ -n "$nimbrel_lock_pid" ] && [ "$nimbrel_locked_prefix" = "$WINEPREFIX" ] &&
    kill -0 "$nimbrel_lock_pid" 2>/dev/null && return 0
  unlock_prefix
  mkdir -p "$(dirname "$WINEPREFIX")"
  if ! flock -n "$lock" true; then
    log "another run is using the Wine prefix $WINEPREFIX; waiting for it to end (at most 30 min)"
  fi
  ready=$(mktemp -u "${TMPDIR:-/tmp}/nimbrel-lock.XXXXXX")
  # -o: the waiting flock process holds the lock, its command does not; the command ends (and the
  # lock with it) once this script has ended.
  flock -o -w 1800 "$lock" sh -c ': >"$1"; while kill -0 "$2" 2>/dev/null; do sleep 1; done' \
    sh "$ready" $$ </dev/null >/dev/null 2>&1 &
  nimbrel_lock_pid=$!
  while [ ! -e "$ready" ]; do
    if ! kill -0 "$nimbrel_lock_pid" 2>/dev/null; then
      nimbrel_lock_pid=
      log "the Wine prefix $WINEPREFIX stayed in use by another run for 30 min"
      return 1
    fi
    sleep 0.1
  done
  rm -f "$ready"
  nimbrel_locked_prefix=$WINEPREFIX
}

# unlock_prefix: lets the next run have the prefix this script locked.
unlock_prefix() {
  if [ -n "$nimbrel_lock_pid" ]; then
    kill "$nimbrel_lock_pid" 2>/dev/null || true
    wait "$nimbrel_lock_pid" 2>/dev/null || true
  fi
  nimbrel_lock_pid=
  nimbrel_locked_prefix=
}

build_preset() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
}

# cpp_sources: every C++ file of the project that git knows (tracked or new), NUL-separated.
cpp_sources() {
  if git -C "$nimbrel_root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$nimbrel_root" ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
      while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done
  else
    find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0
  fi
}

# check_format: fails, naming each file and the command that fixes it, when a C++ file is not
# formatted as .clang-format says.
check_format() {
  local bad=() f
  while IFS= read -r -d '' f; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done < <(cpp_sources)
  if [ ${#bad[@]} -ne 0 ]; then
    log "not formatted as .clang-format says:"
    for f in "${bad[@]}"; do printf '  %s\n' "$f" >&2; done
    log "fix with: scripts/format    (or: clang-format -i ${bad[*]})"
    return 1
  fi
  log "format check: every C++ file is formatted"
}

# --- a display: Xvfb, Wine's virtual desktop, the display scale and the fonts (scripts/run and
# the screenshot tests) ---

# start_xvfb: a virtual display of 1024x768 for the rest of the script ($DISPLAY, $xvfb_pid).
start_xvfb() {
  local readyfile _
  readyfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$readyfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$readyfile" ] && break; sleep 0.1; done
  [ -s "$readyfile" ] || { log "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -n1 "$readyfile")"
  rm -f "$readyfile"
}

# The Japanese glyphs: the IPA Gothic font in the prefix, standing in for the Windows fonts that
# Nimbrel's window and the demonstration browser ask for; and Wine's Marlett, for the caption
# buttons even in a prefix made before fonts-wine was installed.
install_fonts() {
  local fonts=$WINEPREFIX/drive_c/windows/Fonts f name
  mkdir -p "$fonts"
  for f in /usr/share/fonts/opentype/ipafont-gothic/*.ttf /usr/share/wine/fonts/marlett.ttf; do
    [ -e "$fonts/$(basename "$f")" ] || ln -s "$f" "$fonts/"
  done
  for name in "MS UI Gothic" "MS Gothic" "MS PGothic" "ＭＳ ゴシック" "ＭＳ Ｐゴシック"; do
    "$NIMBREL_WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v "$name" /d IPAGothic /f </dev/null >/dev/null 2>&1
  done
}

# desktop SIZE|off: Wine's virtual desktop, in which Wine draws every window's frame itself (a bare
# X server has no window manager to do it). Changing it restarts the prefix's processes.
desktop() {
  local want=$1 have=off
  if "$NIMBREL_WINE" reg query 'HKCU\Software\Wine\Explorer' /v Desktop </dev/null 2>/dev/null | grep -q Default; then
    have=$("$NIMBREL_WINE" reg query 'HKCU\Software\Wine\Explorer\Desktops' /v Default </dev/null 2>/dev/null |
      tr -d '\r' | awk '/Default/ {print $NF}')
  fi
  [ "$have" = "$want" ] && return 0
  if [ "$want" = off ]; then
    "$NIMBREL_WINE" reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f </dev/null >/dev/null 2>&1 || true
  else
    "$NIMBREL_WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1
    "$NIMBREL_WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$want" /f </dev/null >/dev/null 2>&1
  fi
  stop_prefix
  prepare_prefix x11
}

# display_scale DPI|default: the LogPixels that every process of the prefix sees from its start
# (default: Wine's own, 96). Changing it restarts the prefix's processes.
display_scale() {
  local want=$1 have
  have=$("$NIMBREL_WINE" reg query 'HKCU\Control Panel\Desktop' /v LogPixels </dev/null 2>/dev/null |
    tr -d '\r' | awk '/LogPixels/ {print $NF}' || true)
  if [ -n "$have" ]; then have=$((have)); else have=default; fi
  [ "$have" = "$want" ] && return 0
  if [ "$want" = default ]; then
    "$NIMBREL_WINE" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f </dev/null >/dev/null 2>&1 || true
  else
    "$NIMBREL_WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$want" /f </dev/null >/dev/null 2>&1
  fi
  stop_prefix
  prepare_prefix x11
}

# --- the release packages (scripts/release, and the package check of scripts/test) ---

nimbrel_release_dir=build/release

# The project version, as the configured win32 build records it.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$nimbrel_root/build/win32/CMakeCache.txt"
}

# release_environment: what makes two builds of one commit give the same zips: the entries' time
# is SOURCE_DATE_EPOCH (as given, else the checked-out commit's time), the zip's DOS times are
# written in UTC, and the folder's mode does not follow the caller's umask.
release_environment() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$nimbrel_root" log -1 --format=%ct 2>/dev/null) || {
      log "not a git checkout: set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)"
      exit 1
    }
  fi
  export SOURCE_DATE_EPOCH TZ=UTC
  umask 022
}

# as_zip_owner CMD...: the zip records each file's owner; run as another user than root, CMD runs
# in a user namespace where the caller is uid 0, so that every builder's zips record the same.
as_zip_owner() {
  if [ "$(id -u)" -ne 0 ] && unshare --map-root-user true 2>/dev/null; then
    unshare --map-root-user "$@"
  else
    [ "$(id -u)" -eq 0 ] || log "no user namespace here: the zips record your uid/gid"
    "$@"
  fi
}

# write_checksums: build/release/SHA256SUMS for both zips, in the form sha256sum -c reads.
write_checksums() {
  local version
  version=$(project_version)
  (cd "$nimbrel_root/$nimbrel_release_dir" &&
    sha256sum "Nimbrel-$version-win32.zip" "Nimbrel-$version-win64.zip" >SHA256SUMS)
}

# pe_field FILE OFFSET SIZE: an unsigned little-endian number from a PE file's NT headers.
pe_field() {
  local file=$1 offset=$2 size=$3 header
  header=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
  od -An -tu"$size" -j$((header + offset)) -N"$size" "$file" | tr -d ' '
}

# check_packages: each zip holds exactly Nimbrel/ with the program and its three documents, each
# program is of its machine type with no link time in its header, SHA256SUMS holds, and packaging
# again from the same build gives the same bytes.
check_packages() {
  local version arch preset zip machine expected expected_machine again failed=0
  version=$(project_version)
  expected=$'Nimbrel/\nNimbrel/LICENSE.txt\nNimbrel/Nimbrel.exe\nNimbrel/Readme-en.txt\nNimbrel/Readme.txt\nNimbrel/bugrep-en.html\nNimbrel/bugrep.html'
  again=$(mktemp -d)
  for arch in win32 win64; do
    zip="$nimbrel_root/$nimbrel_release_dir/Nimbrel-$version-$arch.zip"
    if [ "$(unzip -Z1 "$zip" | LC_ALL=C sort)" != "$expected" ]; then
      log "package check: $zip does not hold exactly Nimbrel/{Nimbrel.exe,Readme.txt,Readme-en.txt,bugrep.html,bugrep-en.html,LICENSE.txt}:"
      unzip -Z1 "$zip" >&2
      failed=1
    fi
    unzip -q -o "$zip" Nimbrel/Nimbrel.exe -d "$again/$arch"
    machine=$(pe_field "$again/$arch/Nimbrel/Nimbrel.exe" 4 2)
    [ "$arch" = win32 ] && expected_machine=332 || expected_machine=34404  # i386, x86-64
    if [ "$machine" != "$expected_machine" ]; then
      log "package check: $arch's Nimbrel.exe has machine type $machine, not $expected_machine"
      failed=1
    fi
    if [ "$(pe_field "$again/$arch/Nimbrel/Nimbrel.exe" 8 4)" != 0 ]; then
      log "package check: $arch's Nimbrel.exe carries a link time stamp"
      failed=1
    fi
    preset="$arch-release"
    as_zip_owner cpack --preset "$preset" -B "$again/$preset" >/dev/null
    if ! cmp -s "$zip" "$again/$preset/Nimbrel-$version-$arch.zip"; then
      log "package check: packaging $arch again from the same build gave other bytes"
      failed=1
    fi
  done
  rm -rf "$again"
  (cd "$nimbrel_root/$nimbrel_release_dir" && sha256sum -c --quiet SHA256SUMS) || failed=1
  [ $failed -eq 0 ] && log "package check: both zips hold what they should, packaging is repeatable"
  return $failed
}

# package_release PRESET...: packages each release preset whose build is done into build/release.
package_release() {
  local preset
  for preset in "$@"; do as_zip_owner cpack --preset "$preset" >/dev/null || return 1; done
  rm -rf "$nimbrel_root/$nimbrel_release_dir/_CPack_Packages"
}
