# What the build does once every folder has been read (deferred to the end of the top-level
# CMakeLists.txt): the test programs of each label, the shared precompiled headers and the unity
# builds. Keeping it here leaves tavir_add_library and tavir_add_test as every folder calls them.
#
#   - Test programs: the tests of one label (window tests apart) are compiled into one program,
#     testes_<label>, rather than one program per tavir_add_test that links the same libraries
#     again; test_<name> stays a target that builds that program. A test with include folders of
#     its own, a definition that clashes with another test's, or OWN_PROGRAM keeps a program of its
#     own under its name. CTest names stay <label>.<Suite>.<Case>.
#   - Precompiled headers: the Qt, standard library and GoogleTest headers are compiled once per
#     kind of target (Qt casts allowed or not, widgets or not, tests or not) and reused by every
#     library and program of that kind.
#   - Unity builds: every library and test program compiles its sources in batches; the files in
#     TAVIR_FORA_DA_UNIDADE are compiled alone. A test program's batches follow its tests, the files
#     of one test together; the tests of TAVIR_TESTES_A_PARTE share a batch with no other test.

# The Qt and standard headers nearly every file includes.
set(TAVIR_PCH_BASE
  <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject>
  <QRegularExpression> <QSet> <QString> <QStringList> <QVariant> <QVector>
  <algorithm> <array> <cstdint> <cstring> <functional> <map> <memory> <optional> <stdexcept> <string>
  <utility> <vector>)
set(TAVIR_PCH_JANELAS
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit>
  <QMessageBox> <QPushButton> <QTableView> <QVBoxLayout> <QWidget>)
set(TAVIR_PCH_TESTES <gtest/gtest.h> <gmock/gmock.h> <QTemporaryDir> <QCoreApplication>)

# How many files one unity source holds: enough that a library reads its headers once for most of
# its files, few enough that two cores still share the work.
set(TAVIR_UNIDADE_LOTE 16 CACHE STRING "Files per unity source")
# The sanitizer build of the fuzz targets: every unit instruments the Qt and standard inline code
# it instantiates again, so three units of 17 files take about a fifth less processor time than
# seventeen of 3 (their five lone files aside), and still leave two cores work to share.
set(TAVIR_UNIDADE_LOTE_INSTRUMENTADO 17 CACHE STRING "Files per unity source of the instrumented build")
# A test file at -O0 spends most of its time reading the headers it shares with its neighbours.
set(TAVIR_UNIDADE_LOTE_TESTES 16 CACHE STRING "Files per unity source of a test program")
option(TAVIR_UNITY_BUILD "Compile libraries and test programs as unity builds" ON)
option(TAVIR_PCH "Share precompiled headers across targets" ON)

# Test code is not what the program runs: in a build with debug information it compiles without
# optimisation and with line tables only, about a third of the time -O2 -g takes (the libraries the
# tests link keep the build type's flags, and do the tests' heavy work). Empty turns it off.
set(TAVIR_OPCOES_TESTES "$<$<CONFIG:RelWithDebInfo>:-O0>;$<$<CONFIG:RelWithDebInfo>:-g1>" CACHE STRING
    "Compile options of the test programs and their support libraries")

# Libraries of windows and of work no one waits on (the entry forms, the report windows and the
# ICMS summary, the shell, the update, the windows over import, generation, backup and the web
# services) compile at -O1 in a build with debug information: about 30 % less compile time than
# -O2. What users wait on and bench/ measures (layout and rules, records, datasets, database and
# engine layer, import, reading, generation, backup and restore, signing, media, books, the lookup
# lists, the carry-over of a period) keeps the build type's -O2. Empty compiles everything at -O2.
set(TAVIR_ALVOS_O1
  tavir_forms_entry tavir_reports_apuracao tavir_reports_apuracao_ui tavir_reports_books_ui
  tavir_reports_criticas tavir_reading_ui tavir_documents_ui tavir_maintenance_ui tavir_generation_ui
  tavir_webservices_ui tavir_media_ui tavir_shell tavir_updater tavir_updater_ui tavir_signer_ui
  tavir_database_dialogs tavir_forms_entry_calculos
  CACHE STRING "Libraries compiled at -O1 in a RelWithDebInfo build")
# So do the programs and libraries that only the tests build and start (the interrupted programs,
# the stand-in servers, signer and installed program, the fixtures): their own code does little
# beside the libraries they link, which keep their flags. Folders from the repository root; every
# tests/ folder is one.
set(TAVIR_PASTAS_APOIO_TESTES tools/testsupport tools/tavir_falso tools/servidor_ws_teste
  tools/fixture_transmissao tools/rux_teste)
set(TAVIR_ALVOS_APOIO_TESTES keldor_teste tavir_signer_ui_teste)

# Files that cannot share a unity source with others (paths from the repository root).
set(TAVIR_FORA_DA_UNIDADE
  import/gravacao_registros.cpp import/importa_bloco_0.cpp import/importa_bloco_e.cpp import/importa_bloco_f.cpp
  import/importa_bloco_g.cpp import/importa_bloco_generico.cpp import/persiste_qaf.cpp
  rules/exp_fz_avaliacao.cpp rules/expressao_parser_ex.cpp rules/rt_valores_agrupador.cpp rules/validador_zet.cpp rules/validator_utils.cpp
  reading/despacho_blocos.cpp reading/indicadores_contribuinte.cpp
  forms/framework/tests/test_frm_gen_relatorio.cpp import/tests/test_controle_transacao.cpp
  layout/tests/descricao_contexto.cpp rules/tests/contexto_expressoes.cpp)

# Tests whose files keep to unity sources of their own: they define file-scope helpers under the
# same names as the tests beside them, or a header's helpers that another shared header defines too.
# (A test file that puts its helpers and cases in a namespace named after the file shares batches.)
set(TAVIR_TESTES_A_PARTE
  tavir_programa_destda_publica layout_carregar_contexto layout_contexto
  banco_temporario_migracao migracao_zet participantes_genericos_migracao
  reading_capsula reading_ui_capsula
  webservices_transmissor webservices_gnre_passes webservices_guias_gnre webservices_ui_gerar_gnre)

# Libraries compiled file by file: the validator's hot path (layout and rules) runs a few per cent
# slower when its files share unity sources (bench_validador).
set(TAVIR_ALVOS_FORA_DA_UNIDADE tavir_layout)

function(tavir_alvos_da_pasta pasta saida)
  get_property(alvos DIRECTORY ${pasta} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subpastas DIRECTORY ${pasta} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subpastas)
    tavir_alvos_da_pasta(${sub} deles)
    list(APPEND alvos ${deles})
  endforeach()
  set(${saida} ${alvos} PARENT_SCOPE)
endfunction()

# Whether <alvo> links <procurado> directly or through the libraries it links.
function(tavir_liga_com alvo procurado saida)
  set(visitados)
  set(fila ${alvo})
  set(achou FALSE)
  while(fila)
    list(POP_FRONT fila atual)
    if(atual IN_LIST visitados OR NOT TARGET ${atual})
      continue()
    endif()
    list(APPEND visitados ${atual})
    if(atual STREQUAL procurado)
      set(achou TRUE)
      break()
    endif()
    get_target_property(tipo ${atual} TYPE)
    set(ligadas)
    if(NOT tipo STREQUAL "INTERFACE_LIBRARY")
      get_target_property(diretas ${atual} LINK_LIBRARIES)
      if(diretas)
        list(APPEND ligadas ${diretas})
      endif()
    endif()
    get_target_property(interface ${atual} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND ligadas ${interface})
    endif()
    foreach(l IN LISTS ligadas)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(TARGET ${l})
        get_target_property(apelido ${l} ALIASED_TARGET)
        if(apelido)
          set(l ${apelido})
        endif()
        list(APPEND fila ${l})
      endif()
    endforeach()
  endwhile()
  set(${saida} ${achou} PARENT_SCOPE)
endfunction()

# The absolute paths of a target's sources.
function(tavir_fontes_absolutas alvo saida)
  get_target_property(fontes ${alvo} SOURCES)
  get_target_property(pasta ${alvo} SOURCE_DIR)
  get_target_property(pasta_bin ${alvo} BINARY_DIR)
  set(absolutas)
  foreach(f IN LISTS fontes)
    if(f MATCHES "^\\$<")
      list(APPEND absolutas "${f}")
    elseif(IS_ABSOLUTE "${f}")
      list(APPEND absolutas "${f}")
    elseif(EXISTS "${pasta}/${f}")
      list(APPEND absolutas "${pasta}/${f}")
    else()
      list(APPEND absolutas "${pasta_bin}/${f}")
    endif()
  endforeach()
  set(${saida} ${absolutas} PARENT_SCOPE)
endfunction()

# The environment every test case runs in.
function(tavir_ambiente_padrao gui saida)
  set(env "TAVIR_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "TAVIR_TESTDATA_DIR=${PROJECT_SOURCE_DIR}/testdata"
          "TAVIR_CACHE_BANCOS=${CMAKE_BINARY_DIR}/cache_bancos_teste")
  if(gui)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set(${saida} "${env}" PARENT_SCOPE)
endfunction()

# At the end of the folder that added test_<name> (so that what the folder adds to it afterwards
# is there, and the names it links resolve in that folder): its sources, definitions, libraries
# and dependencies go to its label's program, and test_<name> only builds that program.
function(tavir_reune_teste nome)
  set(t test_${nome})
  get_target_property(rotulo ${t} TAVIR_ROTULO)
  get_target_property(gui ${t} TAVIR_GUI)
  get_target_property(proprio ${t} TAVIR_PROGRAMA_PROPRIO)
  get_target_property(incs ${t} INCLUDE_DIRECTORIES)
  get_target_property(defs ${t} COMPILE_DEFINITIONS)
  if(NOT defs)
    set(defs)
  endif()
  if(gui)
    set(programa testes_${rotulo}_janelas)
  else()
    set(programa testes_${rotulo})
  endif()
  # A definition that another test of the program gives another value keeps this test apart.
  set(conflito FALSE)
  if(TARGET ${programa})
    get_target_property(defs_programa ${programa} COMPILE_DEFINITIONS)
    foreach(d IN LISTS defs)
      string(REGEX REPLACE "=.*" "" macro "${d}")
      foreach(dp IN LISTS defs_programa)
        string(REGEX REPLACE "=.*" "" macro_p "${dp}")
        if(macro STREQUAL macro_p AND NOT d STREQUAL dp)
          set(conflito TRUE)
        endif()
      endforeach()
    endforeach()
  endif()
  # So does a test suite of its sources that another test of the program has (GoogleTest refuses
  # one suite over two fixture classes; the CTest names must stay as they are).
  tavir_fontes_absolutas(${t} fontes)
  tavir_suites_de(suites ${fontes})
  if(TARGET ${programa})
    get_target_property(suites_programa ${programa} TAVIR_SUITES)
    foreach(suite IN LISTS suites)
      if(suite IN_LIST suites_programa)
        set(conflito TRUE)
      endif()
    endforeach()
  endif()
  if(proprio OR incs OR conflito)
    set_property(GLOBAL APPEND PROPERTY TAVIR_PROGRAMAS_DE_TESTE ${t})
    set_target_properties(${t} PROPERTIES TAVIR_PROGRAMA ${t})
    return()
  endif()
  if(NOT TARGET ${programa})
    add_executable(${programa})
    set_target_properties(${programa} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testes
                          TAVIR_ROTULO ${rotulo} TAVIR_GUI "${gui}" TAVIR_PASTA_TRABALHO ${CMAKE_CURRENT_BINARY_DIR})
    set_property(GLOBAL APPEND PROPERTY TAVIR_PROGRAMAS_DE_TESTE ${programa})
  endif()
  set_target_properties(${t} PROPERTIES TAVIR_PROGRAMA ${programa})
  set_property(TARGET ${programa} APPEND PROPERTY TAVIR_SUITES ${suites})
  get_target_property(ja ${programa} SOURCES)
  if(NOT ja)
    set(ja)
  endif()
  set(novas)
  foreach(f IN LISTS fontes)
    if(NOT f IN_LIST ja)
      list(APPEND novas ${f})
    endif()
  endforeach()
  if(novas)
    target_sources(${programa} PRIVATE ${novas})
    # The files of the program's tests share unity sources of at most TAVIR_UNIDADE_LOTE_TESTES
    # files each, in the order the tests were added.
    set(cpps ${novas})
    list(FILTER cpps INCLUDE REGEX "\\.cpp$")
    # A test of TAVIR_TESTES_A_PARTE starts a group of its own, which no other test joins.
    set(a_parte FALSE)
    if(nome IN_LIST TAVIR_TESTES_A_PARTE)
      set(a_parte TRUE)
      set_target_properties(${programa} PROPERTIES TAVIR_GRUPO_ATUAL "")
    endif()
    foreach(cpp IN LISTS cpps)
      get_target_property(grupo ${programa} TAVIR_GRUPO_ATUAL)
      get_target_property(no_grupo ${programa} TAVIR_GRUPO_ARQUIVOS)
      if(NOT grupo OR no_grupo GREATER_EQUAL TAVIR_UNIDADE_LOTE_TESTES)
        string(MAKE_C_IDENTIFIER "${nome}" grupo)
        get_property(n GLOBAL PROPERTY TAVIR_GRUPOS_${programa})
        if(n STREQUAL "")
          set(n 0)
        endif()
        math(EXPR n "${n} + 1")
        set_property(GLOBAL PROPERTY TAVIR_GRUPOS_${programa} ${n})
        set(grupo ${grupo}_${n})
        set(no_grupo 0)
      endif()
      math(EXPR no_grupo "${no_grupo} + 1")
      set_target_properties(${programa} PROPERTIES TAVIR_GRUPO_ATUAL ${grupo} TAVIR_GRUPO_ARQUIVOS ${no_grupo})
      set_source_files_properties(${cpp} TARGET_DIRECTORY ${programa} PROPERTIES UNITY_GROUP ${grupo})
    endforeach()
    if(a_parte)
      set_target_properties(${programa} PROPERTIES TAVIR_GRUPO_ATUAL "")
    endif()
  endif()
  target_compile_definitions(${programa} PRIVATE ${defs})
  get_target_property(opcoes ${t} COMPILE_OPTIONS)
  if(opcoes)
    target_compile_options(${programa} PRIVATE ${opcoes})
  endif()
  get_target_property(libs ${t} LINK_LIBRARIES)
  if(libs)
    target_link_libraries(${programa} PRIVATE ${libs})
  endif()
  get_target_property(deps ${t} MANUALLY_ADDED_DEPENDENCIES)
  if(deps)
    add_dependencies(${programa} ${deps})
  endif()
  # test_<name> now builds the label's program, and itself only says where its cases went.
  set(stub "${CMAKE_BINARY_DIR}/tavir_teste_reunido.cpp")
  string(CONCAT texto "// The cases of this test are compiled into its label's test program.\n#include <cstdio>\n"
      "int main()\n{\n    std::fputs(\"Os casos deste teste estão no programa do seu rótulo, em build/testes/.\\n\", stderr);\n"
      "    return 1;\n}\n")
  set(atual "")
  if(EXISTS "${stub}")
    file(READ "${stub}" atual)
  endif()
  if(NOT atual STREQUAL texto)
    file(WRITE "${stub}" "${texto}")
  endif()
  set_property(TARGET ${t} PROPERTY SOURCES "${stub}")
  set_property(TARGET ${t} PROPERTY LINK_LIBRARIES "")
  set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL TRUE AUTOMOC OFF)
  add_dependencies(${t} ${programa})
  # The suites of its sources, for the variants that run them again.
  set(filtro)
  foreach(suite IN LISTS suites)
    list(APPEND filtro "${suite}.*" "*/${suite}.*")
  endforeach()
  list(JOIN filtro ":" filtro)
  set_target_properties(${t} PROPERTIES TAVIR_FILTRO "${filtro}")
endfunction()

# The test suites the sources define.
function(tavir_suites_de saida)
  set(suites)
  foreach(f IN LISTS ARGN)
    if(f MATCHES "\\.cpp$" AND EXISTS "${f}")
      file(STRINGS "${f}" linhas REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\([ \t]*[A-Za-z0-9_]+")
      foreach(linha IN LISTS linhas)
        string(REGEX REPLACE "^[ \t]*[A-Z_]+[ \t]*\\([ \t]*([A-Za-z0-9_]+).*" "\\1" suite "${linha}")
        list(APPEND suites ${suite})
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${saida} ${suites} PARENT_SCOPE)
endfunction()

# Registers the cases of every test program with CTest, and the variants.
function(tavir_finaliza_programas_de_teste)
  get_property(programas GLOBAL PROPERTY TAVIR_PROGRAMAS_DE_TESTE)
  foreach(programa IN LISTS programas)
    get_target_property(rotulo ${programa} TAVIR_ROTULO)
    get_target_property(gui ${programa} TAVIR_GUI)
    get_target_property(pasta ${programa} TAVIR_PASTA_TRABALHO)
    if(NOT pasta)
      get_target_property(pasta ${programa} BINARY_DIR)
    endif()
    tavir_ambiente_padrao("${gui}" env)
    string(REGEX REPLACE "^test_" "" lista "${programa}")
    gtest_discover_tests(${programa}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${rotulo}."
      TEST_LIST tavir_testes_${lista}
      WORKING_DIRECTORY ${pasta}
      PROPERTIES LABELS ${rotulo})
    tavir_ambiente_testes(tavir_testes_${lista} ${env})
  endforeach()

  # The variants: the cases of one test's sources again, under another environment.
  get_property(variantes GLOBAL PROPERTY TAVIR_VARIANTES)
  if(variantes)
    foreach(i IN LISTS variantes)
      get_property(nome GLOBAL PROPERTY TAVIR_VARIANTE_${i}_NOME)
      get_property(prefixo GLOBAL PROPERTY TAVIR_VARIANTE_${i}_PREFIXO)
      get_property(ambiente GLOBAL PROPERTY TAVIR_VARIANTE_${i}_AMBIENTE)
      get_property(fixtures GLOBAL PROPERTY TAVIR_VARIANTE_${i}_FIXTURES)
      get_target_property(rotulo test_${nome} TAVIR_ROTULO)
      get_target_property(pasta test_${nome} BINARY_DIR)
      get_target_property(programa test_${nome} TAVIR_PROGRAMA)
      get_target_property(gui test_${nome} TAVIR_GUI)
      if(programa STREQUAL "test_${nome}")
        set(filtro "*")
      else()
        get_target_property(filtro test_${nome} TAVIR_FILTRO)
      endif()
      set(props LABELS ${rotulo})
      if(fixtures)
        list(APPEND props FIXTURES_REQUIRED ${fixtures})
      endif()
      string(MAKE_C_IDENTIFIER "${prefixo}" cprefixo)
      gtest_discover_tests(${programa}
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "${prefixo}"
        TEST_FILTER "${filtro}"
        TEST_LIST tavir_testes_${nome}_${cprefixo}
        WORKING_DIRECTORY ${pasta}
        PROPERTIES ${props})
      # A variant runs in the environment of every case, its own settings after (and over) it.
      tavir_ambiente_padrao("${gui}" padrao)
      tavir_ambiente_testes(tavir_testes_${nome}_${cprefixo} ${padrao} ${ambiente})
    endforeach()
  endif()
endfunction()

# One target that holds a precompiled header for a kind of target; the others reuse it.
function(tavir_doador_pch nome nocast janelas testes)
  if(TARGET ${nome})
    return()
  endif()
  set(arquivo "${CMAKE_BINARY_DIR}/pch/${nome}.cpp")
  if(NOT EXISTS "${arquivo}")
    file(WRITE "${arquivo}" "// Holds the precompiled headers that other targets reuse.\n")
  endif()
  add_library(${nome} OBJECT ${arquivo})
  set_target_properties(${nome} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  target_compile_options(${nome} PRIVATE ${TAVIR_WARNINGS})
  set(cabecalhos ${TAVIR_PCH_BASE})
  target_link_libraries(${nome} PRIVATE Qt6::Core)
  if(nocast)
    target_compile_definitions(${nome} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
  endif()
  if(janelas)
    list(APPEND cabecalhos ${TAVIR_PCH_JANELAS})
    target_link_libraries(${nome} PRIVATE Qt6::Widgets)
  endif()
  if(testes)
    list(APPEND cabecalhos ${TAVIR_PCH_TESTES})
    target_link_libraries(${nome} PRIVATE GTest::gtest GTest::gmock)
    # A precompiled header is only reused under the options it was compiled with.
    target_compile_options(${nome} PRIVATE ${TAVIR_OPCOES_TESTES})
  endif()
  target_precompile_headers(${nome} PRIVATE ${cabecalhos})
endfunction()

# Whether AUTOMOC finds something to compile in <alvo>: a header among its sources, or beside one
# of its .cpp files, that declares a Q_OBJECT, Q_GADGET or Q_NAMESPACE.
function(tavir_tem_moc alvo saida)
  tavir_fontes_absolutas(${alvo} fontes)
  set(cabecalhos)
  foreach(f IN LISTS fontes)
    if(f MATCHES "\\.(h|hpp|hxx)$")
      list(APPEND cabecalhos "${f}")
    elseif(f MATCHES "\\.cpp$")
      string(REGEX REPLACE "\\.cpp$" ".h" h "${f}")
      list(APPEND cabecalhos "${h}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES cabecalhos)
  foreach(h IN LISTS cabecalhos)
    if(EXISTS "${h}")
      file(STRINGS "${h}" achados REGEX "Q_(OBJECT|GADGET|NAMESPACE)")
      if(achados)
        set(${saida} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${saida} FALSE PARENT_SCOPE)
endfunction()

function(tavir_finaliza_pch_e_unidade)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)
  set(doadores)
  tavir_alvos_da_pasta(${PROJECT_SOURCE_DIR} alvos)
  foreach(alvo IN LISTS alvos)
    get_target_property(tipo ${alvo} TYPE)
    if(NOT tipo MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    if(alvo MATCHES "^tavir_pch_")
      continue()
    endif()
    # A target without moc classes skips AUTOMOC: its moc step and its empty moc source cost a
    # second or so each and give nothing. A moc class added later and missed until the next
    # configuration fails at the link, never silently.
    get_target_property(automoc ${alvo} AUTOMOC)
    if(automoc)
      tavir_tem_moc(${alvo} tem_moc)
      if(NOT tem_moc)
        set_target_properties(${alvo} PROPERTIES AUTOMOC OFF)
      endif()
    endif()
    get_target_property(excluido ${alvo} EXCLUDE_FROM_ALL)
    get_target_property(opcoes ${alvo} COMPILE_OPTIONS)
    get_target_property(pch ${alvo} PRECOMPILE_HEADERS)
    if(excluido)
      continue()
    endif()
    get_target_property(pasta ${alvo} SOURCE_DIR)
    file(RELATIVE_PATH pasta_rel ${PROJECT_SOURCE_DIR} ${pasta})
    # Test programs and their support libraries (the instrumented fuzzing build sets its own).
    set(testes FALSE)
    if(TAVIR_BUILD_TESTS AND NOT opcoes MATCHES "-fsanitize")
      tavir_liga_com(${alvo} GTest::gtest testes)
    endif()
    if(testes)
      target_compile_options(${alvo} PRIVATE ${TAVIR_OPCOES_TESTES})
      if(tipo STREQUAL "EXECUTABLE")
        target_link_options(${alvo} PRIVATE ${TAVIR_LIGACAO_TESTES})
      endif()
    elseif(alvo IN_LIST TAVIR_ALVOS_O1 OR alvo IN_LIST TAVIR_ALVOS_APOIO_TESTES
           OR (TAVIR_BUILD_TESTS AND (pasta_rel MATCHES "(^|/)tests$" OR pasta_rel IN_LIST TAVIR_PASTAS_APOIO_TESTES)))
      # After the build type's -O2 on the command line, so it takes its place. -O1 defines the same
      # macros as -O2: the shared precompiled headers stay valid.
      target_compile_options(${alvo} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
    endif()
    if(TAVIR_UNITY_BUILD AND NOT alvo IN_LIST TAVIR_ALVOS_FORA_DA_UNIDADE)
      set(lote ${TAVIR_UNIDADE_LOTE})
      if(opcoes MATCHES "-fsanitize")
        set(lote ${TAVIR_UNIDADE_LOTE_INSTRUMENTADO})
      endif()
      set_target_properties(${alvo} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${lote})
      # A unity source includes the .cpp files as headers: gcc then takes a fixture of an
      # anonymous namespace under a test class for a header's ODR risk.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${alvo} PRIVATE -Wno-subobject-linkage)
      endif()
      # A label's test program joins the files of each former test program (UNITY_GROUP).
      get_target_property(rotulo ${alvo} TAVIR_ROTULO)
      if(rotulo AND alvo MATCHES "^testes_")
        set_target_properties(${alvo} PROPERTIES UNITY_BUILD_MODE GROUP)
      endif()
      tavir_fontes_absolutas(${alvo} fontes)
      foreach(arquivo IN LISTS TAVIR_FORA_DA_UNIDADE)
        if("${PROJECT_SOURCE_DIR}/${arquivo}" IN_LIST fontes)
          set_source_files_properties(${PROJECT_SOURCE_DIR}/${arquivo} TARGET_DIRECTORY ${alvo}
            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
    # The instrumented fuzzing build has its own precompiled headers.
    if(NOT TAVIR_PCH OR pch OR opcoes MATCHES "-fsanitize")
      continue()
    endif()
    get_target_property(defs ${alvo} COMPILE_DEFINITIONS)
    set(nocast FALSE)
    if(defs MATCHES "QT_NO_CAST_FROM_ASCII")
      set(nocast TRUE)
    endif()
    tavir_liga_com(${alvo} Qt6::Core usa_qt)
    if(NOT usa_qt)
      continue()
    endif()
    tavir_liga_com(${alvo} Qt6::Widgets janelas)
    set(doador tavir_pch)
    foreach(v nocast janelas testes)
      if(${v})
        string(APPEND doador "_${v}")
      endif()
    endforeach()
    list(APPEND usuarios_${doador} ${alvo})
    list(APPEND doadores ${doador})
    set(tipo_${doador} ${nocast} ${janelas} ${testes})
  endforeach()
  # A kind of target that few targets are does without: its header costs more than it saves.
  if(doadores)
    list(REMOVE_DUPLICATES doadores)
  endif()
  foreach(doador IN LISTS doadores)
    list(LENGTH usuarios_${doador} quantos)
    if(quantos LESS 3)
      continue()
    endif()
    tavir_doador_pch(${doador} ${tipo_${doador}})
    foreach(alvo IN LISTS usuarios_${doador})
      target_precompile_headers(${alvo} REUSE_FROM ${doador})
    endforeach()
  endforeach()
endfunction()

function(tavir_finaliza)
  if(TAVIR_BUILD_TESTS)
    tavir_finaliza_programas_de_teste()
  endif()
  tavir_finaliza_pch_e_unidade()
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tavir_finaliza)
