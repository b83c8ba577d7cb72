# Checks the #include "..." lines of src/ against the layers: each folder may include only what
# its row allows (a folder ending in "/" stands for every header in it). System headers are
# free.
# Usage: cmake -DSOURCE_DIR=<src> -P include_rules.cmake
set(allowed_platform "")
set(allowed_platform_os platform/error.h platform/os/)
set(allowed_platform_text platform/error.h platform/text/ platform/os/output_file.h)
set(allowed_platform_zip platform/error.h platform/zip/ platform/text/ascii.h)
set(allowed_platform_xml platform/error.h platform/xml/ platform/text/ascii.h platform/zip/)
# The readers answer from bytes in memory: nothing of os.
set(allowed_platform_sheets platform/error.h platform/cell_value.h platform/sheets/
  platform/text/ascii.h platform/zip/ platform/xml/)
set(allowed_forms forms/ platform/error.h platform/cell_value.h platform/os/fs.h
  platform/sheets/workbook.h platform/sheets/opendocument.h platform/sheets/sheet_limits.h
  platform/sheets/file_names.h)
# The file names the readers take select the forms.
set(allowed_collect collect/ platform/error.h platform/os/fs.h platform/text/ascii.h
  platform/sheets/file_names.h)
# The run: the rooms below, and of the platform the files, the console, the calendar and the
# tables' text; never the readers' facilities, which only the form rules use.
set(allowed_app app/ collect/ forms/ platform/error.h platform/cell_value.h
  platform/os/console.h platform/os/fs.h platform/os/local_date.h platform/os/output_file.h
  platform/os/read_ahead.h platform/os/termination.h platform/text/byte_literal.h
  platform/text/csv_writer.h)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp
  ${SOURCE_DIR}/forms/*.h ${SOURCE_DIR}/forms/*.cpp
  ${SOURCE_DIR}/collect/*.h ${SOURCE_DIR}/collect/*.cpp
  ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.cpp)
set(broken 0)
foreach(source IN LISTS sources)
  get_filename_component(folder ${source} DIRECTORY)
  string(REPLACE "/" "_" key ${folder})
  if(NOT DEFINED allowed_${key})
    message(SEND_ERROR "${source}: a folder without a rule (${folder})")
    set(broken 1)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^#include \"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    set(ok 0)
    foreach(allowed IN LISTS allowed_${key})
      string(LENGTH "${allowed}" length)
      string(SUBSTRING "${included}" 0 ${length} start)
      if(included STREQUAL allowed OR (allowed MATCHES "/$" AND start STREQUAL allowed))
        set(ok 1)
      endif()
    endforeach()
    if(NOT ok)
      message(SEND_ERROR "${source}: includes ${included}, which ${folder} may not")
      set(broken 1)
    endif()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "include rules broken")
endif()
list(LENGTH sources count)
message(STATUS "include rules hold in ${count} files")
