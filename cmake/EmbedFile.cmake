# orvesta_embed_files(<out.cpp> <symbol> <inputs...>): compiles the inputs' bytes, each followed
# by a newline, into the binary as
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
function(orvesta_embed_files out symbol)
  list(JOIN ARGN "|" joined)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} "-DIN=${joined}" -DOUT=${out} -DSYM=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFileRun.cmake
    DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/EmbedFileRun.cmake
    VERBATIM)
endfunction()
