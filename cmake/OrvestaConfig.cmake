# One INTERFACE target carries the language level, warnings and sanitizer flags for every target.
add_library(orvesta_config INTERFACE)
target_compile_features(orvesta_config INTERFACE cxx_std_20)
target_compile_options(orvesta_config INTERFACE
  -Wall -Wextra -pedantic -Wold-style-cast -Wnon-virtual-dtor
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
target_compile_definitions(orvesta_config INTERFACE $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)

if(ORVESTA_SANITIZE STREQUAL "thread")
  # Data races between the workers of a run, the display thread and the session.
  target_compile_options(orvesta_config INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(orvesta_config INTERFACE -fsanitize=thread)
elseif(ORVESTA_SANITIZE)
  target_compile_options(orvesta_config INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(orvesta_config INTERFACE -fsanitize=address,undefined)
endif()

# Flags for the Qt layer only.
add_library(orvesta_qt_config INTERFACE)
target_link_libraries(orvesta_qt_config INTERFACE orvesta_config)
target_compile_definitions(orvesta_qt_config INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_KEYWORDS)

# Fuzz builds: the libraries need coverage instrumentation too, or the fuzzer cannot see into them.
if(ORVESTA_FUZZ)
  target_compile_options(orvesta_config INTERFACE -fsanitize=fuzzer-no-link)
endif()
