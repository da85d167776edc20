# kel_library(<target> SUBSYSTEM <n> SOURCES <file>... [HEADERS <file>...] [LINKS <target>...]
#             [TESTS <glob>...] [TEST_LINKS <target>...])
# One static, position-independent library per subsystem slice. SOURCES and HEADERS name files
# relative to the calling folder, one by one: a folder may hold the slices of two subsystems, so a
# glob would pull a later subsystem's code into an earlier target. Every target sees the
# repository root as its include root, so headers are included by their path from the root
# ("kel-lib-util-func/src/text/format-string.h").
#
# Each target is appended to the global property KEL_LIBRARIES (the shared library, benchmarks and
# tools link that list) and records its subsystem number in the target property KEL_SUBSYSTEM;
# kel_write_layering() writes both, with each target's files and links, for scripts/check-layering.
function(kel_library name)
  cmake_parse_arguments(K "" "SUBSYSTEM" "SOURCES;HEADERS;LINKS;TESTS;TEST_LINKS" ${ARGN})
  if(NOT DEFINED K_SUBSYSTEM)
    message(FATAL_ERROR "kel_library(${name}): SUBSYSTEM is required")
  endif()
  set(srcs)
  foreach(f IN LISTS K_SOURCES)
    if(f MATCHES "[*?]")
      message(FATAL_ERROR "kel_library(${name}): '${f}' is a glob; list the sources one by one")
    endif()
    list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  set(hdrs)
  foreach(f IN LISTS K_HEADERS)
    list(APPEND hdrs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  if(NOT srcs)
    message(FATAL_ERROR "kel_library(${name}): no SOURCES")
  endif()
  add_library(${name} STATIC ${srcs} ${hdrs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${K_LINKS})
  set_target_properties(${name} PROPERTIES KEL_SUBSYSTEM ${K_SUBSYSTEM})
  set_property(GLOBAL APPEND PROPERTY KEL_LIBRARIES ${name})
  if(KEL_BUILD_TESTS AND K_TESTS)
    kel_test_sources(tsrcs ${K_TESTS})
    if(tsrcs)
      add_executable(${name}_tests ${tsrcs})
      target_link_libraries(${name}_tests PRIVATE ${name} ${K_TEST_LINKS} kel-test-support
                            GTest::gtest GTest::gmock GTest::gtest_main)
      kel_discover_tests(${name}_tests)
    endif()
  endif()
endfunction()

# kel_test_sources(<variable> <glob>...): the test sources matching the globs (relative to the
# calling folder). With KEL_TEST_SOURCES_MATCHING set (a regular expression), only the files whose
# text matches it: a tree that runs some tests only (the ThreadSanitizer one) compiles no others.
set(KEL_TEST_SOURCES_MATCHING "" CACHE STRING
    "Build only the test sources whose text matches this regular expression (empty: all)")
function(kel_test_sources out)
  set(srcs)
  foreach(g IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${g})
    foreach(f IN LISTS found)
      if(KEL_TEST_SOURCES_MATCHING)
        file(STRINGS ${f} hit REGEX "${KEL_TEST_SOURCES_MATCHING}" LIMIT_COUNT 1)
        if(NOT hit)
          continue()
        endif()
      endif()
      list(APPEND srcs ${f})
    endforeach()
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# kel_discover_tests(<test program>): each GoogleTest test of the program as a CTest test, labelled
# gtest (scripts/test --windows runs the programs whole instead and CTest for the other tests).
# Listing the tests under wine can take seconds while its server starts.
function(kel_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TZ=UTC" LABELS gtest)
endfunction()

# kel_test_compile_options(): KEL_TEST_COMPILE_OPTIONS on the test programs (the executables named
# *_tests) and the test helpers' libraries (tests/), wherever they are defined. Tests compiled with
# less optimization and smaller debug information build in half the time, while the libraries they
# test keep the flags of the build type. Called once the whole project is read.
# MinGW's GCC lets optimized code keep values in caller-saved registers across a call to an inline
# or template function that its own copy of the function leaves alone (-fipa-ra), whereas the
# linker keeps whichever copy it meets first, often a test's, compiled otherwise: with other test
# options such a tree needs -fno-ipa-ra in its compile flags, as cmake/mingw-w64.cmake and the
# preset `windows` give.
set(KEL_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options of the test programs and test helpers (a list)")
function(kel_test_compile_options)
  if(NOT KEL_TEST_COMPILE_OPTIONS)
    return()
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  if(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
     AND NOT " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}} " MATCHES " -fno-ipa-ra ")
    message(FATAL_ERROR "KEL_TEST_COMPILE_OPTIONS with MinGW's GCC needs -fno-ipa-ra in the compile flags: "
                        "optimized library code would call a test's copy of an inline function that "
                        "overwrites registers its own copy spares")
  endif()
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if((type STREQUAL "EXECUTABLE" AND t MATCHES "_tests$")
         OR (type STREQUAL "STATIC_LIBRARY" AND dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)"))
        target_compile_options(${t} PRIVATE ${KEL_TEST_COMPILE_OPTIONS})
      endif()
    endforeach()
  endwhile()
endfunction()

# Writes <build>/kel-layering.json: for each registered library its subsystem, its files (sources
# and headers, relative to the repository root), the registered libraries it links directly and
# the path of its archive, whose symbols the check reads once the libraries are built. Called once
# the whole project is read, so every target is known.
function(kel_write_layering)
  get_property(libs GLOBAL PROPERTY KEL_LIBRARIES)
  set(entries)
  foreach(t IN LISTS libs)
    get_target_property(sub ${t} KEL_SUBSYSTEM)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(srcs ${t} SOURCES)
    set(files)
    foreach(s IN LISTS srcs)
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE)
      cmake_path(RELATIVE_PATH s BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
      list(APPEND files "\"${s}\"")
    endforeach()
    get_target_property(deps ${t} LINK_LIBRARIES)
    set(links)
    foreach(d IN LISTS deps)
      if(d IN_LIST libs)
        list(APPEND links "\"${d}\"")
      endif()
    endforeach()
    list(JOIN files ", " files)
    list(JOIN links ", " links)
    set(archive "\"archive\": \"$<TARGET_FILE:${t}>\"")
    list(APPEND entries
         "    \"${t}\": {\"subsystem\": ${sub}, \"files\": [${files}], \"links\": [${links}], ${archive}}")
  endforeach()
  list(JOIN entries ",\n" body)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/kel-layering.json
       CONTENT "{\n  \"root\": \"${PROJECT_SOURCE_DIR}\",\n  \"targets\": {\n${body}\n  }\n}\n")
endfunction()

# kel_link_for_hosts(<shared library>): links a library that loads into a host's process beside
# the host's own copies of common libraries, as libkelmatlab does. What comes from a static
# archive (zlib, libxml2, the C++ runtime and unwinder) is bound inside the library and exported
# by none of its symbols, so the host's copies neither replace it nor need a version they lack.
# With kel-glibc-floor the library asks the C library for nothing newer than its hosts' (the
# threads functions then come from libpthread, which older C libraries keep apart; since 2.34 it
# is an empty part of the C library). Sanitizers want the shared runtimes.
function(kel_link_for_hosts target)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  if(KEL_SANITIZE)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  if(TARGET kel-glibc-floor)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:kel-glibc-floor>)
    get_target_property(names kel-glibc-floor KEL_WRAPPED_NAMES)
    list(TRANSFORM names PREPEND "-Wl,--wrap=")
    target_link_options(${target} PRIVATE ${names}
      "SHELL:-Wl,--push-state,--no-as-needed -l:libpthread.so.0 -Wl,--pop-state")
  endif()
endfunction()
