# Cross-build for 64-bit Windows with MinGW-w64; tests run under Wine.
# The -posix compilers carry the posix thread model that GoogleTest needs; the
# plain names may point to the win32 variant.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PORTUN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PORTUN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PORTUN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PORTUN_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${PORTUN_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${PORTUN_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${PORTUN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Executables carry their C and C++ runtime, so the package needs no MinGW DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(PORTUN_WINE wine)
if(PORTUN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PORTUN_WINE}")
endif()
