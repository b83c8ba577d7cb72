# expat, zlib, libzip and libxlsxwriter from installed packages.
#
# libzip: Debian's CMake package config names the tools zipcmp, zipmerge and ziptool, which
# libzip-dev does not install, and CMake stops with a fatal error when an imported target's file
# is missing; no QUIET makes that error go away. So a native build on a system with pkg-config
# asks pkg-config first. The cross build (whose pkg-config would describe the host's library)
# and builds without pkg-config (MSVC with vcpkg) use the package config.

find_package(expat CONFIG QUIET)
if(TARGET expat::expat)
  add_library(zorva::expat ALIAS expat::expat)
else()
  find_package(EXPAT REQUIRED)
  add_library(zorva::expat ALIAS EXPAT::EXPAT)
endif()

find_package(ZLIB REQUIRED)

if(NOT CMAKE_CROSSCOMPILING AND NOT MSVC)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(LIBZIP QUIET IMPORTED_TARGET libzip)
  endif()
endif()
if(TARGET PkgConfig::LIBZIP)
  add_library(zorva::zip ALIAS PkgConfig::LIBZIP)
else()
  find_package(libzip CONFIG REQUIRED)
  add_library(zorva::zip ALIAS libzip::zip)
endif()

# libxlsxwriter: Debian's libxlsxwriter-dev natively (a shared library that brings its own
# minizip), and for Windows the static library scripts/build-windows makes from Debian's source
# package, which needs zlib after it.
find_path(XLSXWRITER_INCLUDE_DIR xlsxwriter.h REQUIRED)
find_library(XLSXWRITER_LIBRARY xlsxwriter REQUIRED)
add_library(zorva::xlsxwriter INTERFACE IMPORTED)
target_include_directories(zorva::xlsxwriter INTERFACE ${XLSXWRITER_INCLUDE_DIR})
target_link_libraries(zorva::xlsxwriter INTERFACE ${XLSXWRITER_LIBRARY} ZLIB::ZLIB)
