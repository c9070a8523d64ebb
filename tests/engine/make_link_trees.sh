#!/bin/sh
# Makes the trees of links that the scan's tests of links walk, one folder
# per case, in the folder $1 (made afresh). The native tests run it
# themselves; for the Windows build, which can't make such links under
# Wine, a test fixture runs it.
set -e
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"

# A linked folder met before its target in breadth-first order.
mkdir -p folder-link/z/deep
printf X1X1 > folder-link/z/deep/target.bin
printf X1X1 > folder-link/z/deep/copy.bin
ln -s z/deep folder-link/a_link

# A linked file met before its target.
mkdir -p file-link/z/deep
printf F2F2 > file-link/z/deep/t.bin
printf F2F2 > file-link/z/other.bin
ln -s z/deep/t.bin file-link/a_file

# Hard links: one file under two names, and a copy of it.
mkdir -p hard-links/a hard-links/b/c
printf H3H3 > hard-links/a/h1
ln hard-links/a/h1 hard-links/b/c/h2
printf H3H3 > hard-links/copy

# Links to a file and to a folder outside the listed folder (outside/in).
mkdir -p outside/in outside/out/z
printf O4O4 > outside/out/o.bin
ln -s ../out/o.bin outside/in/l.bin
printf O4O4 > outside/in/c.bin
printf Z5Z5 > outside/out/z/f1
printf Z5Z5 > outside/out/z/f2
ln -s ../out/z outside/in/ext

# One file outside reached only through links: a linked file, and the same
# file in a linked folder.
mkdir -p two-links/in two-links/out/z
printf T6T6 > two-links/out/z/f
printf T6T6 > two-links/in/copy
ln -s ../out/z two-links/in/a_link
ln -s ../out/z/f two-links/in/b_flink
