# Writes OUT, a C++ source holding the bytes of IN as the array NAME (a zero byte after them)
# and its length as NAME##Size. Run by the build: cmake -DIN= -DOUT= -DNAME= -P this file.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}.tmp" "// Made by the build from ${IN}.\n#include <cstddef>\n"
  "extern const unsigned char ${NAME}[] = {${bytes}0x00};\n"
  "extern const size_t ${NAME}Size = ${size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
