#!/bin/sh
# Writes the payloads and the two installer databases of this directory, from this directory.
# Needs Debian's msitools, wixl and faketime (see README.md for the versions that made the
# kept files).
set -eu
cd "$(dirname "$0")"

mkdir -p payloads
for n in 0 1 2 3 4 6 7 8 10; do
  printf 'Payload of Binary.B%s: plain text.\n' "$n" >"payloads/B$n.txt"
done
# At 4,300 bytes this one is kept in big blocks rather than in the mini stream.
for i in $(seq 1 100); do
  printf 'Line %03d of Binary.B9, kept in big blocks.\n' "$i"
done >payloads/B9.txt
printf 'MZ\220\000 executable header stand-in for Binary.B5.\n' >payloads/B5.exe
printf 'MZ\220\000 executable header stand-in for Binary.B20.\n' >payloads/B20.exe
printf '{\\rtf1\\ansi Binary.B100 as RTF.}\n' >payloads/B100.rtf
for n in 0 1 2 3 4 5 6 7 10 20 40 50 60 70 100; do
  printf 'Payload of S.%s: plain text.\n' "$n" >"payloads/S.$n.txt"
done
printf 'Payload of S0: plain text.\n' >payloads/S0.txt
printf 'GIF89a\001\000\001\000 image header stand-in for S.30.\n' >payloads/S.30.gif

rm -f wixl-binaries.msi msibuild-streams.msi
faketime '2021-03-04 05:06:07' wixl -o wixl-binaries.msi binaries.wxs

set --
for s in S.0 S.1 S.2 S.3 S.4 S.5 S.6 S.7 S.10 S.20 S.40 S.50 S.60 S.70 S.100 S0; do
  set -- "$@" -a "$s" "payloads/$s.txt"
done
set -- "$@" -a S.30 payloads/S.30.gif
# -s takes the rest of the command line, so it comes last.
faketime '2021-03-04 05:06:07' msibuild msibuild-streams.msi "$@" \
  -s Streams msibuild 'Intel;1033' '{6A7B8C9D-0E1F-4203-9415-A6B7C8D9E0F1}'

# A file that starts with "MZ" passes for a Windows program: the tree keeps none, and the test
# holds these two payloads' bytes itself.
rm payloads/B5.exe payloads/B20.exe

for f in wixl-binaries.msi msibuild-streams.msi; do
  msiinfo streams "$f" >"$f.streams"
  msiinfo tables "$f" >"$f.tables"
done
