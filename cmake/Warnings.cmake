add_compile_options(-Wall -Wextra -Wpedantic -Wno-unused-parameter)

set(KORVANE_SANITIZE "" CACHE STRING "Sanitizer for local runs: address or thread")
if(KORVANE_SANITIZE)
  add_compile_options(-fsanitize=${KORVANE_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KORVANE_SANITIZE})
endif()
