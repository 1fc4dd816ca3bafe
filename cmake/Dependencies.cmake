# Every external package of the project, found once for all targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem regex)
find_package(LibXml2 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(GTest REQUIRED)
find_package(CURL REQUIRED)

pkg_check_modules(ACE REQUIRED IMPORTED_TARGET ACE>=7.0)
# ACE_SSL.pc names a non-existent include folder, which an imported target refuses.
pkg_check_modules(ACE_SSL REQUIRED ACE_SSL)
add_library(korvane_ace_ssl INTERFACE)
target_link_libraries(korvane_ace_ssl INTERFACE ${ACE_SSL_LINK_LIBRARIES} PkgConfig::ACE)

pkg_check_modules(GSOAPXX REQUIRED IMPORTED_TARGET gsoap++)   # carries -DWITH_IPV6 -DWITH_DOM
find_program(SOAPCPP2 soapcpp2 REQUIRED)

include(GoogleTest)

# wxWidgets has no imported target before CMake 3.27: two interface targets, one per set of libraries,
# so that display-free code links wxBase alone.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS base)
add_library(korvane_wx_base INTERFACE)
target_include_directories(korvane_wx_base SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(korvane_wx_base INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(korvane_wx_base INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(korvane_wx_base INTERFACE ${wxWidgets_LIBRARIES})
find_package(wxWidgets 3.2 REQUIRED COMPONENTS html core base)
add_library(korvane_wx_gui INTERFACE)
target_link_libraries(korvane_wx_gui INTERFACE korvane_wx_base ${wxWidgets_LIBRARIES})
