# Environment for the project's Wine prefix. Sourced with $nimbrel_root set; sets variables only.
export WINEPREFIX="${NIMBREL_WINEPREFIX:-$nimbrel_root/build/wineprefix}"
export WINEDEBUG="${NIMBREL_WINEDEBUG:--all}"
export WINEARCH=win64
# No Mono or Gecko installers and no menu entries: the prefix is private and offline.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The user's language: Japanese unless NIMBREL_LANG names another locale (the English prefix of
# the tests runs with en_US.UTF-8, whose ANSI code page is 1252).
export LANG="${NIMBREL_LANG:-ja_JP.UTF-8}" LC_ALL="${NIMBREL_LANG:-ja_JP.UTF-8}"
NIMBREL_WINE=/usr/lib/wine/wine64
NIMBREL_WINESERVER=/usr/lib/wine/wineserver64
