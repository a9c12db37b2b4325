# Cross-builds the Windows program with Debian's mingw-w64 (the posix-threads
# compilers, so that std::thread is there). make windows uses it:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ARV_MINGW x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${ARV_MINGW}-gcc-posix ${ARV_MINGW}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ARV_MINGW}-g++-posix ${ARV_MINGW}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ARV_MINGW}-windres)
# Libraries and headers come from the cross tree only, never from the build
# machine's own (so the optional decoders are found only where they were
# cross-built).
set(CMAKE_FIND_ROOT_PATH /usr/${ARV_MINGW})
# The decoder libraries that cmake/mingw-w64-deps.sh cross-builds (make
# windows passes its prefix).
set(ARV_MINGW_PREFIX "" CACHE PATH "Prefix of the cross-built decoder libraries")
if(ARV_MINGW_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ARV_MINGW_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The programs run under wine where cmake has to run them.
find_program(ARV_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(ARV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ARV_WINE})
endif()
