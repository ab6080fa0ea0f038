# Cross-build for 64-bit Windows with Debian's mingw-w64 (the "posix" thread
# model, whose winpthreads provides the POSIX threads the library runs on).
#
#   cmake -S . -B build/windows --toolchain cmake/mingw-w64-x86_64.cmake
#
# Packages: g++-mingw-w64-x86-64-posix, libboost-dev, googletest, and wine64
# to run the tests (CTest starts every test executable through Wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FERROW_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FERROW_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FERROW_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${FERROW_MINGW_TRIPLET}-windres)

# The compiler's runtime (libgcc, libstdc++, winpthread) is linked into every
# binary, ferrow.dll included, so the DLL and the executables run under Wine
# or on a bare Windows without runtime DLLs copied beside them. Every binary
# then carries its own copy of that runtime; the records crossing the DLL's
# boundary are plain layouts over the one C runtime heap (msvcrt.dll), and
# exceptions are matched by type name, so a host built with this same
# toolchain shares them with the library.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Search only the mingw-w64 sysroot, and a small root of our own, for
# libraries and headers: the Linux system's /usr/include must not leak in.
# Boost is header-only here, so the Linux headers of libboost-dev serve; the
# root holds nothing but a link to them.
set(FERROW_CROSS_ROOT ${CMAKE_BINARY_DIR}/cross-root)
if(NOT EXISTS ${FERROW_CROSS_ROOT}/include/boost)
  file(MAKE_DIRECTORY ${FERROW_CROSS_ROOT}/include)
  file(CREATE_LINK /usr/include/boost ${FERROW_CROSS_ROOT}/include/boost SYMBOLIC)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${FERROW_MINGW_TRIPLET} ${FERROW_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's BoostConfig describes the Linux installation; FindBoost finds the
# headers under the cross root instead.
set(Boost_NO_BOOST_CMAKE ON)
set(Boost_INCLUDE_DIR ${FERROW_CROSS_ROOT}/include)

# Test executables left out of the Windows build; each needs what Windows
# (or Wine) does not have. Every other tests/*_test.cpp runs under Wine, and
# a plain build with this file builds every target.
#   hostile_trees_test      FIFOs, sockets, device files and the openat2 walk of the POSIX layer
#   link_swap_test          swaps a directory for a symbolic link (renameat2); windows_swap_test is its counterpart
#   concurrent_change_test  the POSIX hostile fixtures (descriptor counts from /proc)
#   listing_faults_test     descriptor limits (setrlimit) and child processes (fork)
#   abort_torture_test      the POSIX hostile fixtures (descriptor counts from /proc, watchdog)
#   follow_links_test       GNU find -L as the oracle, POSIX links; the Windows options suite follows junctions
#   entry_details_test      GNU find as the oracle of stat's fields
#   ignore_git_oracle_test  runs git through a POSIX shell as the oracle of the ignore rules
set(FERROW_SKIP_TESTS
  "hostile_trees_test;link_swap_test;concurrent_change_test;listing_faults_test;abort_torture_test;follow_links_test;entry_details_test;ignore_git_oracle_test"
  )
# A plain variable, not a cached one, so that a build directory configured
# before a test joined the list picks it up too.

# GoogleTest is built from Debian's source package with this compiler.
set(FERROW_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build the tests with")

# Test executables run through Wine (Debian installs wine64 outside PATH),
# by script/wine-run, which starts a program again when Wine itself failed
# to start it and says so.
find_program(FERROW_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(FERROW_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../script/wine-run)
endif()
