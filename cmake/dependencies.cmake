# expat, zlib and libzip from installed packages.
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
