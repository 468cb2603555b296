# The 64-bit test build (scripts/build-windows with ALCADAS_WINDOWS_ARCH=x86_64): the same
# sources for 64-bit Windows, whose test programs run under 64-bit Wine where the machine's
# kernel runs no 32-bit programs. The product stays the 32-bit DLL (cmake/mingw-i686.cmake).
set(ALCADAS_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
