# Concatenates the files listed in IN (separated by '|') and writes them as a byte array.
string(REPLACE "|" ";" inputs "${IN}")
set(hex "")
foreach(f IN LISTS inputs)
  file(READ "${f}" part HEX)
  string(APPEND hex "${part}0a")
endforeach()
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Generated; do not edit.\n#include <cstddef>\n"
  "extern const unsigned char ${SYM}[];\nextern const std::size_t ${SYM}_size;\n"
  "const unsigned char ${SYM}[] = {\n${bytes}0x00};\nconst std::size_t ${SYM}_size = ${size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
