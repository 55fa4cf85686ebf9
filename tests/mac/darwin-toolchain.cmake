# Configures the project as for a Mac, on Linux, for the Darwin configure check: CMake's Darwin
# platform rules, clang as the C++ and Objective-C++ compiler, and the stand-in packages of
# standins/ in place of the Mac's Qt and libraries. Nothing is built with it: clang compiles for
# the Linux host in CMake's own compiler checks (which only compile, never link), since there is
# no macOS SDK here.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 22.0)
set(CMAKE_SYSTEM_PROCESSOR arm64)

find_program(TAMSOREL_DARWIN_CLANG NAMES clang clang-14 REQUIRED)
find_program(TAMSOREL_DARWIN_CLANGXX NAMES clang++ clang++-14 REQUIRED)
set(CMAKE_C_COMPILER ${TAMSOREL_DARWIN_CLANG})
set(CMAKE_CXX_COMPILER ${TAMSOREL_DARWIN_CLANGXX})
set(CMAKE_OBJCXX_COMPILER ${TAMSOREL_DARWIN_CLANGXX})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# CMake's Darwin rules want the tool that rewrites install names, which only an installation
# runs.
set(CMAKE_INSTALL_NAME_TOOL ${CMAKE_CURRENT_LIST_DIR}/standins/bin/install_name_tool)

# Packages, libraries and headers come from the stand-ins only, never from this Linux system.
set(CMAKE_FIND_ROOT_PATH ${CMAKE_CURRENT_LIST_DIR}/standins)
set(CMAKE_PREFIX_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
