#!/bin/sh
# Runs a Windows program of the cross build under Wine, in a prefix of its
# own (NUMORA_WINEPREFIX, else a folder in TMPDIR) and without Wine's
# diagnostics on standard error. An environment name that is not a shell
# name (87) does not pass this script or Debian's wine, a shell script too:
# NUMORA_87 is its alias that does.
: "${WINEPREFIX:=${NUMORA_WINEPREFIX:-${TMPDIR:-/tmp}/numora-wine-$(id -u)}}"
: "${WINEDEBUG:=-all}"
export WINEPREFIX WINEDEBUG
exec wine "$@"
