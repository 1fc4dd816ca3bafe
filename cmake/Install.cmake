# `cmake --install` mirrors build/bin in <prefix>/lib/korvane: the programs, libKorvane.so and the other
# libraries (the migration library libKorLegacy.so), every endpoint module and the data files the programs
# look for beside themselves, all with RUNPATH=$ORIGIN, so modules and schemas are found wherever the tree
# lands. <prefix>/bin links to the programs; the systemd unit goes to <prefix>/lib/systemd/system with
# ExecStart naming the installed program.
set(KORVANE_INSTALL_DIR lib/korvane)

# Every program and shared library the product folders make (not tests/ nor bench/), so that a library
# or module added later installs itself.
function(korvane_collect_targets directory programs libraries)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  set(found_programs)
  set(found_libraries)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found_programs ${target})
    elseif(type STREQUAL "SHARED_LIBRARY")
      list(APPEND found_libraries ${target})
    endif()
  endforeach()
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    korvane_collect_targets(${child} child_programs child_libraries)
    list(APPEND found_programs ${child_programs})
    list(APPEND found_libraries ${child_libraries})
  endforeach()
  set(${programs} ${found_programs} PARENT_SCOPE)
  set(${libraries} ${found_libraries} PARENT_SCOPE)
endfunction()

set(KORVANE_INSTALLED_PROGRAMS)
set(KORVANE_INSTALLED_LIBRARIES)
get_property(KORVANE_TOP_FOLDERS DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
foreach(folder ${KORVANE_TOP_FOLDERS})
  if(NOT folder MATCHES "/(tests|bench)$")
    korvane_collect_targets(${folder} programs libraries)
    list(APPEND KORVANE_INSTALLED_PROGRAMS ${programs})
    list(APPEND KORVANE_INSTALLED_LIBRARIES ${libraries})
  endif()
endforeach()
install(TARGETS ${KORVANE_INSTALLED_PROGRAMS} ${KORVANE_INSTALLED_LIBRARIES}
  RUNTIME DESTINATION ${KORVANE_INSTALL_DIR}
  LIBRARY DESTINATION ${KORVANE_INSTALL_DIR})
install(FILES ${KORVANE_SCHEMA_FILES} DESTINATION ${KORVANE_INSTALL_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/templates/ DESTINATION ${KORVANE_INSTALL_DIR}/templates)
# The unit's system user, made by systemd-sysusers.
install(FILES ${CMAKE_SOURCE_DIR}/service/korvane.sysusers DESTINATION lib/sysusers.d RENAME korvane.conf)

# Evaluated at install time, so that --prefix and DESTDIR count.
install(CODE "set(KORVANE_PROGRAMS \"${KORVANE_INSTALLED_PROGRAMS}\")
set(KORVANE_UNIT_SOURCE \"${CMAKE_SOURCE_DIR}/service/korvane.service\")")
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${root}/bin" "${root}/lib/systemd/system")
  foreach(program ${KORVANE_PROGRAMS})
    message(STATUS "Installing: ${root}/bin/${program}")
    file(CREATE_LINK "../lib/korvane/${program}" "${root}/bin/${program}" SYMBOLIC)
  endforeach()
  file(READ "${KORVANE_UNIT_SOURCE}" unit)
  string(REPLACE "/usr/local/bin/" "${CMAKE_INSTALL_PREFIX}/bin/" unit "${unit}")
  message(STATUS "Installing: ${root}/lib/systemd/system/korvane.service")
  file(WRITE "${root}/lib/systemd/system/korvane.service" "${unit}")
]])
