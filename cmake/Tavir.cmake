# Helpers that keep each folder's CMakeLists.txt short.
#
#   tavir_add_library(<name> SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
#     builds the static library tavir_<name>, with the repository root on its include path,
#     our warning flags and a logging category "tavir.<name>".
#
#   tavir_add_test(<name> SOURCES ... LABEL <label> [DEPENDS ...] [GUI])
#     builds the test program test_<name> over GoogleTest and registers every test case with
#     CTest under <label>. Each case runs in a private temporary folder; TAVIR_SOURCE_DIR and
#     TAVIR_TESTDATA_DIR point at the sources and testdata/.

set(TAVIR_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)

function(tavir_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavir_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_library(tavir_${name} STATIC ${ARG_SOURCES})
  target_include_directories(tavir_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(tavir_${name} PRIVATE ${TAVIR_WARNINGS})
  target_compile_definitions(tavir_${name} PRIVATE TAVIR_LOG_CATEGORY="tavir.${name}"
                             QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
  target_link_libraries(tavir_${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

function(tavir_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "GUI" "LABEL" "SOURCES;DEPENDS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavir_add_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "tavir_add_test(${name}): LABEL is required")
  endif()
  if(NOT TAVIR_BUILD_TESTS)
    return()
  endif()
  add_executable(test_${name} ${ARG_SOURCES})
  target_compile_options(test_${name} PRIVATE ${TAVIR_WARNINGS})
  # A window test runs under the program's application object (tavir_testsupport_ui).
  if(ARG_GUI)
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPENDS} tavir_testsupport_ui)
  else()
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPENDS} tavir_testsupport)
  endif()
  # Empty databases made once per build of the database library and copied (database/tests/banco_vazio_teste.h).
  target_compile_definitions(test_${name} PRIVATE TAVIR_BIBLIOTECA_BANCO="$<TARGET_FILE:tavir_database>")
  set(env "TAVIR_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "TAVIR_TESTDATA_DIR=${PROJECT_SOURCE_DIR}/testdata"
          "TAVIR_CACHE_BANCOS=${CMAKE_BINARY_DIR}/cache_bancos_teste")
  if(ARG_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${ARG_LABEL}."
    TEST_LIST tavir_testes_${name}
    PROPERTIES LABELS ${ARG_LABEL})
  tavir_ambiente_testes(tavir_testes_${name} ${env})
endfunction()

# tavir_ambiente_testes(<test list> <VAR=value>...)
#   gives every test of a discovered test list (gtest_discover_tests' TEST_LIST) those
#   environment variables. The discovery hands a property's value list on word by word, so an
#   ENVIRONMENT given through it keeps only its first variable; a script of our own, read by CTest
#   after the discovery's, sets the whole list instead.
function(tavir_ambiente_testes lista)
  set(valor "${ARGN}")
  set(arquivo "${CMAKE_CURRENT_BINARY_DIR}/${lista}_ambiente.cmake")
  file(WRITE "${arquivo}"
       "if(${lista})\n  set_tests_properties(\${${lista}} PROPERTIES ENVIRONMENT \"${valor}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${arquivo}")
endfunction()

# The test layout of testdata/layout (its hand-written part in base/, the tables of its blocks in
# blocos/) becomes XML at build time (tools/gera_leiaute), then contexto.rgv (tools/gera_contexto):
# the folder of the plain file, the folder of the enciphered one, the generated XML folder, and
# the record table the record generator includes.
set(TAVIR_LAYOUT_TESTE_FONTE ${PROJECT_SOURCE_DIR}/testdata/layout)
set(TAVIR_LAYOUT_TESTE_XML ${PROJECT_BINARY_DIR}/testdata/layout/xml)
set(TAVIR_REGISTROS_TABELA_INC ${PROJECT_BINARY_DIR}/testdata/layout/registros_tabela.inc)
set(TAVIR_CONTEXTO_RGV_PLANO ${PROJECT_BINARY_DIR}/testdata/layout/plano)
set(TAVIR_CONTEXTO_RGV_CIFRADO ${PROJECT_BINARY_DIR}/testdata/layout/cifrado)

#   tavir_usa_contexto_teste(<name>)
#     makes test_<name> wait for the generated contexto.rgv and passes the three folders above as
#     the compile definitions TAVIR_CONTEXTO_RGV_PLANO, TAVIR_CONTEXTO_RGV_CIFRADO, TAVIR_LAYOUT_TESTE_XML.
function(tavir_usa_contexto_teste name)
  if(NOT TARGET test_${name})
    return()
  endif()
  add_dependencies(test_${name} contexto_rgv_teste)
  target_compile_definitions(test_${name} PRIVATE
    TAVIR_CONTEXTO_RGV_PLANO="${TAVIR_CONTEXTO_RGV_PLANO}"
    TAVIR_CONTEXTO_RGV_CIFRADO="${TAVIR_CONTEXTO_RGV_CIFRADO}"
    TAVIR_LAYOUT_TESTE_XML="${TAVIR_LAYOUT_TESTE_XML}")
endfunction()
