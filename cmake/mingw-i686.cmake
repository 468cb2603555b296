# Cross-building for 32-bit Windows with MinGW-w64 (the -posix compilers, whose C++
# runtime has std::thread and std::mutex; DWARF exceptions). The libraries come from the
# folder scripts/windows-libs prints, passed as ALCADAS_WINDOWS_LIBS. Test programs run
# under 32-bit Wine through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_AR i686-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB i686-w64-mingw32-ranlib CACHE FILEPATH "")

set(ALCADAS_WINDOWS_LIBS "" CACHE PATH "Libraries built by scripts/windows-libs")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ALCADAS_WINDOWS_LIBS)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${ALCADAS_WINDOWS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
