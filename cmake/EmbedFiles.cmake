# Writes a C++ source holding files as byte arrays, with a table of their
# paths, run as a script at build time:
#   cmake -DOUT=x.cpp -DBASE=dir -DFILES="a;b/c" -DHEADER=h.h -DNAMESPACE=ns -DTABLE=name -P EmbedFiles.cmake
# The source includes HEADER, which declares in NAMESPACE
#   struct EmbeddedFile { const char* path; const unsigned char* bytes; unsigned long size; };
#   extern const EmbeddedFile TABLE[];
# and defines that table, ended by a null path.
set(text "// Made by cmake/EmbedFiles.cmake from ${BASE}; do not edit.\n#include \"${HEADER}\"\n\nnamespace {\n\n")
set(entries "")
set(index 0)
foreach(file ${FILES})
  file(READ ${BASE}/${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND text "const unsigned char ${TABLE}_${index}[] = {\n${bytes}0};\n")
  string(APPEND entries "    {\"${file}\", ${TABLE}_${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "}  // namespace\n\nnamespace ${NAMESPACE} {\nconst EmbeddedFile ${TABLE}[] = {\n${entries}    {nullptr, nullptr, 0}};\n}  // namespace ${NAMESPACE}\n")
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
