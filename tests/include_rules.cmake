# Checks the #include lines of src/ against the layers: each folder may include only what its row
# allows (a folder ending in "/" stands for every header in it), and inside platform/os each part
# only the parts below it. An include of a project path counts whether it is written "..." or
# <...>; system headers are free.
# Usage: cmake -DSOURCE_DIR=<src> -P include_rules.cmake
set(allowed_platform "")
set(allowed_platform_os platform/error.h platform/os/)
# The parts of platform/os, whose arrows run one way: a part is a file's name without its
# platform's ending (_posix, _win32); fs_platform.h is fs's, termination_state.h termination's.
set(os_parts_below_threads "")
set(os_parts_below_fs platform/os/win32_rules.h)
set(os_parts_below_termination platform/os/win32_rules.h)
set(os_parts_below_output_file platform/os/fs.h platform/os/fs_platform.h)
set(os_parts_below_record_file platform/os/output_file.h platform/os/fs.h
  platform/os/termination.h platform/os/termination_state.h platform/os/threads.h)
set(os_parts_below_scratch_file platform/os/fs.h platform/os/fs_platform.h)
set(os_parts_below_read_ahead platform/os/fs.h platform/os/termination.h platform/os/threads.h)
set(os_parts_below_console platform/os/win32_rules.h)
set(os_parts_below_local_date "")
set(os_parts_below_win32_rules "")
set(allowed_platform_text platform/error.h platform/text/ platform/os/record_file.h)
set(allowed_platform_zip platform/error.h platform/zip/ platform/text/ascii.h)
set(allowed_platform_xml platform/error.h platform/xml/ platform/text/ascii.h platform/zip/)
# The readers answer from bytes in memory: nothing of os.
set(allowed_platform_sheets platform/error.h platform/cell_value.h platform/sheets/
  platform/text/ascii.h platform/zip/ platform/xml/)
# The workbook writer: values, the run's own files and a thread behind, never the readers.
set(allowed_platform_xlsx platform/error.h platform/cell_value.h platform/xlsx/
  platform/os/fs.h platform/os/output_file.h platform/os/scratch_file.h platform/os/threads.h
  platform/text/ascii.h)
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
  platform/os/record_file.h
  platform/os/read_ahead.h platform/os/termination.h platform/text/byte_literal.h
  platform/text/csv_writer.h platform/xlsx/workbook_writer.h)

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
  set(allowed ${allowed_${key}})
  if(key STREQUAL "platform_os")
    get_filename_component(part ${source} NAME_WE)
    string(REGEX REPLACE "_(posix|win32)$" "" part ${part})
    string(REGEX REPLACE "^fs_platform$" "fs" part ${part})
    string(REGEX REPLACE "^termination_state$" "termination" part ${part})
    if(NOT DEFINED os_parts_below_${part})
      message(SEND_ERROR "${source}: a part of platform/os without a rule (${part})")
      set(broken 1)
      continue()
    endif()
    # Its own header and the parts below it.
    set(allowed platform/error.h platform/os/${part}.h ${os_parts_below_${part}})
    if(part STREQUAL "fs")
      list(APPEND allowed platform/os/fs_platform.h)
    elseif(part STREQUAL "termination")
      list(APPEND allowed platform/os/termination_state.h)
    endif()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines
    REGEX "^#include (\"|<(app|collect|forms|platform)/)")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include [\"<]([^\">]+)[\">].*" "\\1" included "${line}")
    set(ok 0)
    foreach(allowed IN LISTS allowed)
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
