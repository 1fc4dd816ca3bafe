# Everything the build makes, and the data files programs look for beside themselves, lands in build/bin.
set(KORVANE_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${KORVANE_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${KORVANE_BIN_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# Libraries find each other in their own folder: RUNPATH=$ORIGIN.
set(CMAKE_BUILD_RPATH "$ORIGIN")
set(CMAKE_INSTALL_RPATH "$ORIGIN")
add_link_options(-Wl,--enable-new-dtags)

set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Copies of schemas/ and templates/ beside the programs.
file(GLOB KORVANE_SCHEMA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/schemas/*.xsd)
set(KORVANE_DATA_STAMPS)
foreach(schema ${KORVANE_SCHEMA_FILES})
  get_filename_component(name ${schema} NAME)
  add_custom_command(OUTPUT ${KORVANE_BIN_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${schema} ${KORVANE_BIN_DIR}/${name}
    DEPENDS ${schema})
  list(APPEND KORVANE_DATA_STAMPS ${KORVANE_BIN_DIR}/${name})
endforeach()
add_custom_target(korvane_data ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/templates ${KORVANE_BIN_DIR}/templates
  DEPENDS ${KORVANE_DATA_STAMPS})
