#!/bin/sh
# A folder on another file system than the build folder's, for the tests of
# a file on another volume: a tmpfs (/dev/shm) as a rule.
#   make_other_volume.sh FOLDER [PREFIX]           makes FOLDER afresh; with
#       a Wine prefix, links it there as the drive S:, a volume of its own
#   make_other_volume.sh --remove FOLDER [PREFIX]  takes both away
# Where no such folder can be made the tests say so and leave that case out.
if [ "$1" = "--remove" ]; then
  rm -rf "$2"
  [ -n "${3:-}" ] && rm -f "$3/dosdevices/s:"
  exit 0
fi
folder=$1
prefix=${2:-}
rm -rf "$folder"
mkdir -p "$folder" 2>/dev/null || { echo "no folder $folder: the other volume's case is left out"; exit 0; }
if [ -n "$prefix" ]; then
  mkdir -p "$prefix/dosdevices"
  ln -sfn "$folder" "$prefix/dosdevices/s:"
fi
exit 0
