# The libraries of the Windows build, as the same imported targets the Linux build gets
# from find_package and pkg-config, so the folders' CMakeLists.txt stay the same. All of
# them are static, from the set scripts/windows-libs builds (ALCADAS_WINDOWS_LIBS).
set(_libs "${ALCADAS_WINDOWS_LIBS}")
if(NOT _libs OR NOT EXISTS "${_libs}/.done-libpq")
  message(FATAL_ERROR "ALCADAS_WINDOWS_LIBS must name a complete set of scripts/windows-libs")
endif()

function(_alcadas_static_library target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${_libs}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${_libs}/include"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

_alcadas_static_library(SQLite::SQLite3 libsqlite3.a)
_alcadas_static_library(PkgConfig::SODIUM libsodium.a)
set_property(TARGET PkgConfig::SODIUM APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
_alcadas_static_library(ICU::uc libicuuc.a)
set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)
# The Linux build links ICU's i18n library only for what the common library has too.
add_library(ICU::i18n INTERFACE IMPORTED GLOBAL)
set_property(TARGET ICU::i18n PROPERTY INTERFACE_LINK_LIBRARIES ICU::uc)
_alcadas_static_library(alcadas::crypto libcrypto.a ws2_32 crypt32 bcrypt user32 advapi32)
_alcadas_static_library(alcadas::ssl libssl.a alcadas::crypto)
_alcadas_static_library(alcadas::pgcommon libpgcommon_shlib.a)
_alcadas_static_library(alcadas::pgport libpgport_shlib.a)
_alcadas_static_library(PkgConfig::PQ libpq.a
  alcadas::pgcommon alcadas::pgport alcadas::ssl alcadas::crypto secur32 ws2_32 shell32)

# Header-only: Debian's headers, copied into a folder of their own.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_property(TARGET nlohmann_json::nlohmann_json PROPERTY
  INTERFACE_INCLUDE_DIRECTORIES "${_libs}/headers")
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
set_property(TARGET CLI11::CLI11 PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${_libs}/headers")

# GoogleTest from Debian's sources, built here for the target.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# (It defines the GTest:: names itself.) Warnings in its own code are not ours to fix.
foreach(t gtest gmock gtest_main gmock_main)
  target_compile_options(${t} PRIVATE -Wno-error)
endforeach()

find_package(Threads REQUIRED)
