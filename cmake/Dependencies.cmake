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
