# What every build of our code shares, whether it starts at the top of the tree or in report/,
# tests/report or bench/report on its own: the language level, the default build type and the
# warning set.

# Our own code warns loudly, and a warning stops the build so that none can creep back in. System
# headers are included with -isystem by the imported targets, so their warnings do not count.
set(GEOTEST_WARNINGS -Wall -Wextra -Werror)

# Called right after project() by a build that starts in its own folder.
macro(geotest_build_defaults default_build_type)
  set(CMAKE_CXX_STANDARD 20)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
  set(CMAKE_CXX_EXTENSIONS OFF)
  if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE ${default_build_type})
  endif()
endmacro()
