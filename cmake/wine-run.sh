#!/bin/sh
# Runs a Windows program of the cross build under Wine, in a prefix of its
# own (NUMORA_WINEPREFIX, else a folder in TMPDIR) and without Wine's
# diagnostics on standard error.
: "${WINEPREFIX:=${NUMORA_WINEPREFIX:-${TMPDIR:-/tmp}/numora-wine-$(id -u)}}"
: "${WINEDEBUG:=-all}"
export WINEPREFIX WINEDEBUG
exec wine "$@"
