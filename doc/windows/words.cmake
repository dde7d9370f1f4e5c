# Words of sections the ZIP's guide and reference share with README.md and
# doc/reference.md that would send a Windows user to Linux's paths or to
# files the ZIP lacks, and what the ZIP's documents say instead. Included by
# cmake/render_guide.cmake; each phrase must still be in its document.

# The sample TIMs are in the example game's folder of the unzipped ZIP.
windows_words(README.md
  [[For `borven examples/sample4.tim build/sample4.h sample4` the console shows]]
  [[For `borven C:\Tools\borven-@PROJECT_VERSION@-win64\share\borven\examples\sample4.tim sample4.h sample4`
(the opening's command) the console shows]])
windows_words(README.md [[and `build/sample4.h` holds]] [[and `sample4.h` holds]])
windows_words(README.md
  [[`examples/sample8.tim`, drawn
by `borven --format=svg examples/sample8.tim doc/sample8.svg sample8`:]]
  [[`share\borven\examples\sample8.tim`, drawn
by `borven --format=svg sample8.tim sample8_pal.svg sample8` in that folder:]])
windows_words(README.md [[entries of examples/sample8.tim]]
                        [[entries of sample8.tim]])

# The unzipped folder is the prefix; there is no DEB on Windows.
windows_words(README.md [[$HOME/psx]] [[C:/Tools/borven-@PROJECT_VERSION@-win64]])
windows_words(README.md
  [[(with the DEB, `-Dborven_DIR=/usr/lib/cmake/borven`). The toolchain file]]
  [[The toolchain file]])
windows_words(doc/reference.md [[$HOME/psx]]
                               [[C:/Tools/borven-@PROJECT_VERSION@-win64]])

# The console lines and the text, in the order a pipe into a file gets them.
windows_words(doc/reference.md [[as `| cat > all.txt`
  would give]] [[as a pipe into a file
  would give]])
# The ZIP holds the README it is made into, not its source.
windows_words(doc/reference.md [[`README.txt` (made from `doc/README-windows.txt`) is written for]]
                               [[`README.txt` is written for]])
# The helpers' script is named where the ZIP has it.
windows_words(doc/reference.md [[`cmake/borven-clut-header.cmake`]]
                               [[`lib/cmake/borven/borven-clut-header.cmake`]])
