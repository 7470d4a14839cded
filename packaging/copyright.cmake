# Writes the machine-readable Debian copyright file from LICENSE, so that the two never differ.
#   cmake -DLICENSE=... -DOUTPUT=... -P copyright.cmake
file(STRINGS "${LICENSE}" lines ENCODING UTF-8)
set(holders "")
set(body "")
set(in_body FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    string(APPEND holders "${CMAKE_MATCH_1}")
    set(in_body TRUE)
    continue()
  endif()
  if(NOT in_body)
    continue()
  endif()
  # A license paragraph in this format is indented by one space; an empty line becomes " .".
  if(line STREQUAL "")
    string(APPEND body " .\n")
  else()
    string(APPEND body " ${line}\n")
  endif()
endforeach()
if(holders STREQUAL "" OR body STREQUAL "")
  message(FATAL_ERROR "${LICENSE}: no \"Copyright (c) YEAR HOLDER\" line followed by the licence text")
endif()
# The licence text starts after the blank line that follows the notice.
string(REGEX REPLACE "^ \\.\n" "" body "${body}")
file(WRITE "${OUTPUT}" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: geotest
Upstream-Contact: ${CONTACT}

Files: *
Copyright: ${holders}
License: Expat
${body}")
