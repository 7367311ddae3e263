# Shared by scripts/run and scripts/test: installing what is missing, the locale, the Wine prefix.
# Sourced by bash with $nimbrel_root set.
set -euo pipefail

nimbrel_packages=(
  cmake make git googletest locales clang-format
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

ensure_locale() {
  if locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then return 0; fi
  if [ "$(id -u)" -ne 0 ]; then
    log "the locale ja_JP.UTF-8 is missing; as root: echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen && locale-gen"
    exit 1
  fi
  log "generating the locale ja_JP.UTF-8"
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
}

# prepare_prefix GRAPHICS: makes the private Wine prefix once (GRAPHICS is "null" for tests,
# "x11" for a display) and starts a persistent wineserver with Wine's services already running,
# so that no test process starts them and hands them its output pipe.
prepare_prefix() {
  local graphics=$1
  . "$nimbrel_root/scripts/lib/wine-env.sh"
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
  "$NIMBREL_WINESERVER" -w
  "$NIMBREL_WINESERVER" -p
  "$NIMBREL_WINE" wineboot </dev/null >/dev/null 2>&1 || true
}

stop_prefix() {
  . "$nimbrel_root/scripts/lib/wine-env.sh"
  "$NIMBREL_WINESERVER" -k >/dev/null 2>&1 || true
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
