# Run by CPack on the installed tree before it makes the package. An RPM distribution keeps the
# licence as such under /usr/share/licenses and the changelog in the package itself; Debian's
# copyright file and compressed changelog mean nothing there.
if(NOT CPACK_GENERATOR STREQUAL "RPM")
  return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
foreach(debian_only usr/share/doc/geotest/copyright usr/share/doc/geotest/changelog.gz)
  if(NOT EXISTS "${root}/${debian_only}")
    message(FATAL_ERROR "${debian_only} is not in the installed tree; rpm-prepare.cmake lags behind the installation")
  endif()
  file(REMOVE_RECURSE "${root}/${debian_only}")
endforeach()
file(COPY "${CPACK_RESOURCE_FILE_LICENSE}" DESTINATION "${root}/usr/share/licenses/geotest"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
