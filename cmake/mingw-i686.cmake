# Cross-building for 32-bit Windows with MinGW-w64 (the -posix compilers, whose C++
# runtime has std::thread and std::mutex; DWARF exceptions). The libraries come from the
# folder scripts/windows-libs prints, passed as ALCADAS_WINDOWS_LIBS. Test programs run
# under 32-bit Wine through scripts/wine-run.
# (cmake/mingw-x86_64.cmake sets ALCADAS_MINGW_HOST and includes this file for the 64-bit
# test build.)
if(NOT ALCADAS_MINGW_HOST)
  set(ALCADAS_MINGW_HOST i686-w64-mingw32)
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ALCADAS_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ALCADAS_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${ALCADAS_MINGW_HOST}-windres)
set(CMAKE_AR ${ALCADAS_MINGW_HOST}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ALCADAS_MINGW_HOST}-ranlib CACHE FILEPATH "")

set(ALCADAS_WINDOWS_LIBS "" CACHE PATH "Libraries built by scripts/windows-libs")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ALCADAS_WINDOWS_LIBS)
set(CMAKE_FIND_ROOT_PATH /usr/${ALCADAS_MINGW_HOST} ${ALCADAS_WINDOWS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
