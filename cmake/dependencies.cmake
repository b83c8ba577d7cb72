# expat, zlib and libzip from installed packages. The CMake package configs serve native
# Windows builds (vcpkg) and the cross build; Debian's libzip config insists on its tools being
# installed, so pkg-config is the fallback there.

find_package(expat CONFIG QUIET)
if(TARGET expat::expat)
  add_library(zorva::expat ALIAS expat::expat)
else()
  find_package(EXPAT REQUIRED)
  add_library(zorva::expat ALIAS EXPAT::EXPAT)
endif()

find_package(ZLIB REQUIRED)
find_package(libzip CONFIG QUIET)
if(TARGET libzip::zip)
  add_library(zorva::zip ALIAS libzip::zip)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  add_library(zorva::zip ALIAS PkgConfig::LIBZIP)
endif()
