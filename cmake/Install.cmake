# `cmake --install` mirrors build/bin in <prefix>/lib/korvane: the programs, libKorvane.so, every endpoint
# module, the migration library libKorLegacy.so and the data files the programs look for beside themselves, all with RUNPATH=$ORIGIN, so modules
# and schemas are found wherever the tree lands. <prefix>/bin links to the programs; the systemd unit goes
# to <prefix>/lib/systemd/system with ExecStart naming the installed program.
set(KORVANE_INSTALL_DIR lib/korvane)

# Every shared library below modules/ named KorMod*, so that a module added later installs itself.
function(korvane_collect_modules directory result)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" AND target MATCHES "^KorMod")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    korvane_collect_modules(${child} child_found)
    list(APPEND found ${child_found})
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

korvane_collect_modules(${CMAKE_SOURCE_DIR}/modules KORVANE_MODULE_TARGETS)
set(KORVANE_INSTALLED_PROGRAMS korvane-service)
install(TARGETS ${KORVANE_INSTALLED_PROGRAMS} Korvane KorLegacy ${KORVANE_MODULE_TARGETS}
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
