# Turns the interface files into a C++ table, byte for byte.
# Usage: cmake -DUI_DIR=<ui folder> "-DUI_FILES=<names in it, ;-separated>" -DOUT=<generated .cpp>
#        -P embed-ui.cmake
# The caller lists the files (src/CMakeLists.txt: every file at the top of ui/), so that the list
# is part of the build command and a change to it makes the table again.
list(SORT UI_FILES)
set(body "")
set(table "")
set(i 0)
foreach(f ${UI_FILES})
  file(READ ${UI_DIR}/${f} hex HEX)
  file(SIZE ${UI_DIR}/${f} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND body "static const unsigned char f${i}[] = {${hex}0};\n")
  string(APPEND table "  {\"${f}\", f${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.new "// Generated from ui/ by tools/embed-ui.cmake; do not edit.\n#include \"base/ui_files.hpp\"\n\nnamespace {\n${body}}\n\nconst UiFile uiFiles[] = {\n${table}  {nullptr, nullptr, 0},\n};\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
