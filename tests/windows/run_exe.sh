#!/bin/sh
# Launcher for a game's custom commands on a Linux host standing in for
# Windows: run_exe.sh <emulator> <program> <arg>... runs a .exe through the
# emulator (Wine) and anything else (cmake -E, sh) as it is.
emulator=$1
shift
case $1 in
  *.exe | *.EXE) exec "$emulator" "$@" ;;
  *) exec "$@" ;;
esac
