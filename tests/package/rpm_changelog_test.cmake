# The RPM changelog written from a Debian one: every entry, newest first, items and their
# continuations kept whole even where they hold a ";" or a lone "[", and malformed trailers
# refused.   cmake -DSOURCE_DIR=<project> -DWORK=<empty folder> -P rpm_changelog_test.cmake
include(${SOURCE_DIR}/packaging/rpm-changelog.cmake)
if(DEFINED CASE)
  # One conversion on its own, for the cases that must stop with an error.
  geotest_rpm_changelog(${WORK}/${CASE} ${WORK}/${CASE}.rpm 1)
  return()
endif()

file(WRITE ${WORK}/changelog [=[
geotest (1.1) unstable; urgency=medium

  * The report reads subfolders; its summary goes to standard output.
  * Results named [class] surname; first name
    are read too.

 -- Ann Teacher <ann@example.org>  Mon, 05 Jan 2027 09:30:00 +0300

geotest (1.0) unstable; urgency=medium

  * First release.

 -- The geotest developers <geotest@example.org>  Tue, 22 Dec 2026 12:00:00 +0000
]=])
geotest_rpm_changelog(${WORK}/changelog ${WORK}/rpm-changelog 3)
file(READ ${WORK}/rpm-changelog got)
set(expected [=[
* Mon Jan 05 2027 Ann Teacher <ann@example.org> - 1.1-3
- The report reads subfolders; its summary goes to standard output.
- Results named [class] surname; first name
  are read too.

* Tue Dec 22 2026 The geotest developers <geotest@example.org> - 1.0-3
- First release.
]=])
if(NOT got STREQUAL expected)
  message(FATAL_ERROR "RPM changelog:\n${got}\nexpected:\n${expected}")
endif()

# A trailer the converter cannot read stops the build rather than losing the entry.
file(WRITE ${WORK}/bad [=[
geotest (1.2) unstable; urgency=medium

  * Something.

 -- Ann Teacher <ann@example.org>  2027-01-05
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DWORK=${WORK} -DCASE=bad
                        -P ${CMAKE_CURRENT_LIST_FILE}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "trailer line")
  message(FATAL_ERROR "a malformed trailer was accepted (${rc}): ${err}")
endif()
message(STATUS "the RPM changelog follows the Debian one")
