# libxml2 is linked into the shared library and hidden there, as zlib is, so that a host's own
# libxml2 is neither used nor needed: a static position-independent archive that
# scripts/static-libxml2 builds from Debian's source package of the version this machine has and
# keeps in its cache folder (scripts/setup builds it; a configure without it builds it here, once).
# KEL_LIBXML2_PREFIX may name another prefix holding lib/libxml2.a and include/libxml2.
set(KEL_LIBXML2_PREFIX "" CACHE PATH "Prefix of a static libxml2 (empty: the one scripts/static-libxml2 builds)")
set(kel_libxml2_prefix "${KEL_LIBXML2_PREFIX}")
if(NOT kel_libxml2_prefix)
  set(kel_libxml2_args)
  if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE kel_triple
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(kel_libxml2_args --host ${kel_triple} --cc ${CMAKE_C_COMPILER})
  endif()
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/static-libxml2 ${kel_libxml2_args}
                  OUTPUT_VARIABLE kel_libxml2_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE kel_libxml2_failed)
  if(kel_libxml2_failed)
    message(FATAL_ERROR "scripts/static-libxml2 could not build the static libxml2 (its output is above)")
  endif()
endif()
if(NOT EXISTS ${kel_libxml2_prefix}/lib/libxml2.a)
  message(FATAL_ERROR "no static libxml2 in ${kel_libxml2_prefix}")
endif()
add_library(LibXml2::LibXml2 STATIC IMPORTED)
set_target_properties(LibXml2::LibXml2 PROPERTIES
  IMPORTED_LOCATION ${kel_libxml2_prefix}/lib/libxml2.a
  INTERFACE_INCLUDE_DIRECTORIES ${kel_libxml2_prefix}/include/libxml2
  INTERFACE_COMPILE_DEFINITIONS LIBXML_STATIC
  INTERFACE_LINK_LIBRARIES "Threads::Threads;$<$<NOT:$<PLATFORM_ID:Windows>>:m>")
