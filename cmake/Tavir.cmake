# Helpers that keep each folder's CMakeLists.txt short.
#
#   tavir_add_library(<name> SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
#     builds the static library tavir_<name>, with the repository root on its include path,
#     our warning flags and a logging category "tavir.<name>".
#
#   tavir_add_test(<name> SOURCES ... LABEL <label> [DEPENDS ...] [GUI] [OWN_PROGRAM])
#     adds the sources to the GoogleTest program of <label> (testes_<label>, or
#     testes_<label>_janelas for window tests; cmake/TavirFinal.cmake) and registers every test
#     case with CTest as <label>.<Suite>.<Case>; `ninja test_<name>` builds that program.
#     OWN_PROGRAM keeps a program test_<name> of its own (a test of the program's own name or
#     build). Each case runs in a private temporary folder; TAVIR_SOURCE_DIR and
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
  cmake_parse_arguments(PARSE_ARGV 1 ARG "GUI;OWN_PROGRAM" "LABEL" "SOURCES;DEPENDS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavir_add_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "tavir_add_test(${name}): LABEL is required")
  endif()
  if(NOT TAVIR_BUILD_TESTS)
    return()
  endif()
  # test_<name> collects what the folder gives the test (sources, definitions, dependencies); at the
  # end of the configuration tavir_finaliza_testes compiles it into its label's program.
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
  # The outside libraries a test installation folder gets (tools/testsupport/bibliotecas_teste.h).
  target_compile_definitions(test_${name} PRIVATE TAVIR_BIBLIOTECA_WS="$<TARGET_FILE:KestrelWS>"
                             TAVIR_BIBLIOTECA_GNRE="$<TARGET_FILE:KestrelGNRE>")
  add_dependencies(test_${name} KestrelWS KestrelGNRE)
  set_target_properties(test_${name} PROPERTIES TAVIR_ROTULO "${ARG_LABEL}" TAVIR_GUI "${ARG_GUI}"
                        TAVIR_PROGRAMA_PROPRIO "${ARG_OWN_PROGRAM}")
  # A deferred call reads its arguments when it runs: the name goes in as text.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tavir_reune_teste [[${name}]])")
endfunction()

#   tavir_test_variant(<name> PREFIX <prefix> [ENVIRONMENT <VAR=value>...] [FIXTURES_REQUIRED <fixture>...])
#     runs the cases of test_<name>'s sources once more as <prefix><Suite>.<Case>, with that
#     environment (for instance under another locale).
function(tavir_test_variant name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "PREFIX" "ENVIRONMENT;FIXTURES_REQUIRED")
  if(NOT TARGET test_${name})
    return()
  endif()
  get_property(variantes GLOBAL PROPERTY TAVIR_VARIANTES)
  list(LENGTH variantes n)
  math(EXPR n "${n} + 1")
  set_property(GLOBAL APPEND PROPERTY TAVIR_VARIANTES ${n})
  set_property(GLOBAL PROPERTY TAVIR_VARIANTE_${n}_NOME ${name})
  set_property(GLOBAL PROPERTY TAVIR_VARIANTE_${n}_PREFIXO ${ARG_PREFIX})
  set_property(GLOBAL PROPERTY TAVIR_VARIANTE_${n}_AMBIENTE "${ARG_ENVIRONMENT}")
  set_property(GLOBAL PROPERTY TAVIR_VARIANTE_${n}_FIXTURES "${ARG_FIXTURES_REQUIRED}")
endfunction()

# tavir_ambiente_testes(<test list> <VAR=value>...)
#   gives every test of a discovered test list (gtest_discover_tests' TEST_LIST) those
#   environment variables. The discovery hands a property's value list on word by word, so an
#   ENVIRONMENT given through it keeps only its first variable; a script of our own, read by CTest
#   after the discovery's, sets the whole list instead.
#   The tests of TAVIR_TESTES_LONGOS get a cost, so a parallel run with no timings of its own yet
#   (a fresh clone) starts them first instead of leaving them to the end of the run.
set(TAVIR_TESTES_LONGOS
  "^(reading[.](ImportacaoArquivo|FormValidarArquivo|IndicadoresContribuinte|CfopDiario|PerfilDoArquivo)|generation|periods[.](FormMovimento|OperacoesMovimento|ExclusaoMovimento|ComandosDoFormulario|SubstituicaoMovimento)|database[.](Interrupcao|EsquemaDoLeiaute|ServidorFirebirdTeste|ControleBase)|media[.](GerMidia|Assinador|DadosAssinatura|CapsulaInterrompida)|datamodules[.]AtualizacaoPeloModulo|layout[.]CarregarContexto|rules[.]ValidadorGolden|calculos|books[.]RodapeRelatorio|forms[.]PreviaPdf|webservices[.]Transmissao(RUX)?Teste|tavir)[.]"
  )
# The longest cases, with their cost (about a hundredth of a second each on a loaded machine): with
# no timings of its own a parallel run starts them first, longest first, so that it does not end on
# one of them while the other cores wait.
set(TAVIR_TESTES_MAIS_LONGOS
  "shell.FormulariosDoCatalogo.CadaEntradaLegivelEmCadaAba=6000"
  "shell.FormulariosDoCatalogo.ListasCompartilhadasInteirasEmCadaEntrada=3000"
  "shell.FormulariosDoCatalogo.OutroPeriodoIntactoAoIncluirAlterarEExcluirEmCadaEntrada=2200"
  "maintenance.MigracaoZET.CancelamentoEFalhaNumPassoNaoDeixamNada=3300"
  "tavir.ProgramaTavirFalhas.SinalDuranteAImportacaoDesfazEAvisa=9000"
  "tavir.ProgramaTavirFalhas.SinalDuranteOInicioTerminaEmOrdem=8000"
  "tavir.ProgramaTavirFalhas.BytesQueNenhumArquivoDeRegistrosTrazSaoRecusados=1500"
  "layout.CarregarContexto.AFileCutAnywhereFailsWithOneCritiqueOrLoadsWhole=1500"
  "webservices.TransmissaoTeste.RecusasDoServidor=1200"
  "webservices.TransmissaoRUXTeste.FalhasDoProgramaRUX=1200"
  "maintenance.JanelaRestauracao.TresArquivosComOSegundoDeOutraObrigatoriedade=1200"
  "maintenance.JanelaRestauracao.OPeriodoRestauradoRecebeOsModelosDosRelatorios=1150"
  "maintenance.MigracaoZET.KillNoMeioDaExecucaoNaoTocaOBancoDoUsuario=1050"
  "reading.AdicaoDocumentos.GiamSubstituiOuDeixaOPeriodoComoEstava=1000"
  "generation.Fluxo.DeclaracoesPreparadasNaoCrescemComOPeriodo=1000"
  "format.Numbers.FormatFixedEqualsTheDigitFormForEveryValue=950"
  "calculos.MotorGeracao.ARefusedDeletionTemplateIsAConfigurationErrorAndCleansNothing=950"
  "maintenance.JanelaRestauracao.UmArquivoRecusadoNaAdmissaoMostraARecusaComoStatus=850"
  "periods.RegistrosPeriodo.CadaParDeReferenciaSoContaOPeriodoAberto=850"
  "reading.ImportacaoArquivo.SegundaImportacaoDoMesmoPeriodoSubstituiOAnterior=850"
  "maintenance.JanelaRestauracao.CapturaDepoisDeUmaRestauracao=800"
  "signer.KeldorLigacao.PulsacaoAteOPrazoEUmaSoResposta=800"
  "maintenance.MigracaoZETComPrograma.PeriodoMigradoExportadoNumModuloProprio=800"
  "webservices.FrmAssinaturaAssinada.SubstitutasComUmaJaTransmitida=800"
  "media.Assinador.Scenarios=800"
  "reading.AdicaoDocumentos.GiamSemEntradasDaTresCriticasNumeradas=750"
  "reading.FormValidarArquivo.ArquivoGrandeImportadoComOLacoDeEventosGirando=750"
  "reading.ImportacaoArquivo.ArquivoComTodosOsRegistrosViraUmMovimentoNovoComAsLinhasEOsContadores=750"
  "webservices.FrmAssinaturaAssinada.AssinadaQuandoORespondeSim=700"
  "webservices.PassesGNRE.FalhaDeTransporteParaOPasseSemGravar=700"
  "maintenance.MigracaoZET.IdentificacaoVaziaRecusadaAntesDeQualquerBancoOuArquivo=700"
  "reading.ImportacaoArquivo.ProcessoMortoNoMeioDaImportacaoDeixaOAntigoEORemoveNoInicio=650"
  "rules.FormatoCampo.CampoSemCriticaPelosBytesComoPeloTexto=650"
  "webservices.AtualizarTAVIR.ArquivoComCaminhoPerigosoERecusado=650"
  )
# xvfb-run -a takes the first display number it finds free, which two runs at once can both take:
# the tests under xvfb hold one lock and run one at a time, beside the other tests. Together they
# are the longest chain of the run, so it starts first.
set(TAVIR_PROPRIEDADES_XVFB RESOURCE_LOCK xvfb COST 5000)
# The tests that measure how long the window's event loop stands still while work runs: beside
# other tests on a small machine the process itself waits for a core, which is not what they
# measure, so they run alone.
set(TAVIR_TESTES_DO_LACO
  "documents.FormLerArquivoNFe.MilNotasSemPrenderAJanelaEArquivoGrandeRecusado"
  "maintenance.JanelaRestauracao.PeriodoDe300MilLinhasNaoPrendeAJanela"
  "media.GerMidia.DocumentoGrandeNaoPrendeOLaco"
  "periods.Atualizacao.SegundoCliqueDuranteAExecucaoNaoComecaOutra"
  "webservices.TransmissaoRUXTeste.CancelarEncerraOProgramaRUX"
  "webservices.FrmGerarGNRETeste.EnvioDemoradoNaoPrendeAJanelaECancelarEncerra"
  "webservices.FrmTransmissaoTeste.CancelarDuranteATransmissaoDeixaAFalha"
  "webservices.FrmTransmissaoTeste.CapsulaGrandeNaLinhaLentaComProgressoECancelar")
# What one of them needs but does not measure, made beforehand by a case of its own (a CTest fixture
# setup test) beside the other tests, so the run's lone stretch is only the measured work:
# "<test>=<setup test>".
set(TAVIR_PREPAROS_DO_LACO
  "maintenance.JanelaRestauracao.PeriodoDe300MilLinhasNaoPrendeAJanela=maintenance.JanelaRestauracao.PreparaACopiaDe300MilLinhas")
# No test takes minutes; one that hangs (a program that never exits) fails at this limit instead of
# holding the whole run until the CI job is killed.
set(TAVIR_TEMPO_MAXIMO_TESTE 1200)
function(tavir_ambiente_testes lista)
  set(valor "${ARGN}")
  set(arquivo "${CMAKE_CURRENT_BINARY_DIR}/${lista}_ambiente.cmake")
  set(nomes)
  set(custos)
  foreach(par IN LISTS TAVIR_TESTES_MAIS_LONGOS)
    string(REGEX MATCH "^(.*)=([0-9]+)$" _ "${par}")
    list(APPEND nomes "${CMAKE_MATCH_1}")
    list(APPEND custos "${CMAKE_MATCH_2}")
  endforeach()
  set(preparados)
  set(preparos)
  foreach(par IN LISTS TAVIR_PREPAROS_DO_LACO)
    string(REGEX MATCH "^(.*)=(.*)$" _ "${par}")
    list(APPEND preparados "${CMAKE_MATCH_1}")
    list(APPEND preparos "${CMAKE_MATCH_2}")
  endforeach()
  file(WRITE "${arquivo}"
       "if(${lista})\n  set_tests_properties(\${${lista}} PROPERTIES ENVIRONMENT \"${valor}\" TIMEOUT ${TAVIR_TEMPO_MAXIMO_TESTE})\n"
       "  set(nomes \"${nomes}\")\n"
       "  set(custos \"${custos}\")\n"
       "  set(laco \"${TAVIR_TESTES_DO_LACO}\")\n"
       "  set(preparados \"${preparados}\")\n"
       "  set(preparos \"${preparos}\")\n"
       "  foreach(t IN LISTS ${lista})\n"
       "    list(FIND laco \"\${t}\" j)\n"
       "    if(j GREATER -1)\n"
       "      set_tests_properties(\${t} PROPERTIES RUN_SERIAL TRUE)\n"
       "    endif()\n"
       "    list(FIND preparados \"\${t}\" j)\n"
       "    if(j GREATER -1)\n"
       "      list(GET preparos \${j} p)\n"
       "      set_tests_properties(\${t} PROPERTIES FIXTURES_REQUIRED \${p})\n"
       "    endif()\n"
       "    list(FIND preparos \"\${t}\" j)\n"
       "    if(j GREATER -1)\n"
       "      set_tests_properties(\${t} PROPERTIES FIXTURES_SETUP \${t})\n"
       "    endif()\n"
       "    list(FIND nomes \"\${t}\" i)\n"
       "    if(i GREATER -1)\n"
       "      list(GET custos \${i} custo)\n"
       "      set_tests_properties(\${t} PROPERTIES COST \${custo})\n"
       "    elseif(t MATCHES \"${TAVIR_TESTES_LONGOS}\")\n"
       "      set_tests_properties(\${t} PROPERTIES COST 100)\n"
       "    endif()\n"
       "  endforeach()\n"
       "endif()\n")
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

#   tavir_versao_quatro_partes(<var> [<version>])
#     the version (the project's when none is given) in four parts, missing parts 0.
function(tavir_versao_quatro_partes var)
  set(versao "${ARGN}")
  if(versao STREQUAL "")
    set(versao "${PROJECT_VERSION}")
  endif()
  string(REPLACE "." ";" partes "${versao}")
  list(LENGTH partes n)
  while(n LESS 4)
    list(APPEND partes 0)
    math(EXPR n "${n} + 1")
  endwhile()
  list(SUBLIST partes 0 4 partes)
  list(JOIN partes "." versao)
  set(${var} "${versao}" PARENT_SCOPE)
endfunction()

# The version information our programs report (set here, before any folder, so that every
# library and program gets the same texts): the version comes from the project's VERSION,
# always in four parts; the texts and the private and special build marks from these settings.
option(TAVIR_PRE_RELEASE "Mark the programs as a pre-release build" OFF)
set(TAVIR_COMPANY_NAME "Projeto TAVIR" CACHE STRING "Company of the programs' version information")
set(TAVIR_FILE_DESCRIPTION "TAVIR - Escrituração Fiscal Digital" CACHE STRING
    "Description of the programs' version information")
set(TAVIR_LEGAL_COPYRIGHT "© %Y Projeto TAVIR" CACHE STRING
    "Copyright of the programs' version information; %Y is the year of the build")
set(TAVIR_LEGAL_TRADEMARKS "TAVIR" CACHE STRING
    "Trademarks of the programs' version information")
set(TAVIR_PRIVATE_BUILD "" CACHE STRING
    "Who the build is for when it is a private build; a text marks the programs as a private build")
set(TAVIR_SPECIAL_BUILD "" CACHE STRING
    "How the build differs when it is a special build; a text marks the programs as a special build")

#   tavir_nota_versao(<target> <Application|DLL> [VERSION <version>])
#     gives the program or library its version information as an ELF note of its own: section
#     ".note.tavir.versao", owner "TAVIR", type 1, whose text holds one "Name=value" line for each of
#     FileVersion, FileFunction, CompanyName, FileDescription, LegalCopyright, LegalTrademarks,
#     ProductName, PrivateBuild, SpecialBuild, PreRelease and Debug (util/file_version_information.h
#     reads it from any file). The texts are the build's settings when the function is called.
function(tavir_nota_versao alvo funcao)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "VERSION" "")
  tavir_versao_quatro_partes(versao ${ARG_VERSION})
  string(TIMESTAMP copyright "${TAVIR_LEGAL_COPYRIGHT}")
  set(pre 0)
  if(TAVIR_PRE_RELEASE)
    set(pre 1)
  endif()
  set(texto "FileVersion=${versao}\nFileFunction=${funcao}\nCompanyName=${TAVIR_COMPANY_NAME}\n")
  string(APPEND texto "FileDescription=${TAVIR_FILE_DESCRIPTION}\nLegalCopyright=${copyright}\n")
  string(APPEND texto "LegalTrademarks=${TAVIR_LEGAL_TRADEMARKS}\nProductName=${PROJECT_NAME}\n")
  string(APPEND texto "PrivateBuild=${TAVIR_PRIVATE_BUILD}\nSpecialBuild=${TAVIR_SPECIAL_BUILD}\n")
  string(APPEND texto "PreRelease=${pre}\nDebug=$<IF:$<CONFIG:Debug>,1,0>\n")
  set(pasta ${CMAKE_CURRENT_BINARY_DIR}/nota_versao)
  set(conteudo ${pasta}/${alvo}.txt)
  set(fonte ${pasta}/${alvo}.cpp)
  file(GENERATE OUTPUT ${conteudo} CONTENT "${texto}")
  # Not loaded into memory (flags ""), so tools may rewrite it whatever its size.
  file(GENERATE OUTPUT ${fonte} CONTENT
"// Written by CMake: the version note of ${alvo}.
asm(\".pushsection .note.tavir.versao,\\\"\\\",%note\\n\"
    \".balign 4\\n.long 6\\n.long 2f - 1f\\n.long 1\\n.asciz \\\"TAVIR\\\"\\n.balign 4\\n\"
    \"1:\\n.incbin \\\"${conteudo}\\\"\\n2:\\n.balign 4\\n.popsection\\n\");
")
  set_source_files_properties(${fonte} TARGET_DIRECTORY ${alvo} PROPERTIES OBJECT_DEPENDS ${conteudo}
                              SKIP_UNITY_BUILD_INCLUSION ON GENERATED ON)
  target_sources(${alvo} PRIVATE ${fonte})
endfunction()

# tavir_teste_programa_xvfb(<test> PROGRAMA <target> CAPTURA <png> QUEM <text> JANELA <text>
#                           LABEL <label> TIMEOUT <s> [TELA <WxHxD>] [TEMPO <s>] [MINIMO <bytes>]
#                           [VERIFICA <script>])
#   The installed program started under a virtual X server (Debian xvfb) on a fresh data folder,
#   saving a picture of its window into the build folder (cmake/programa_xvfb.cmake). Registered
#   only when xvfb-run is found.
function(tavir_teste_programa_xvfb teste)
  cmake_parse_arguments(T "" "PROGRAMA;CAPTURA;QUEM;JANELA;LABEL;TIMEOUT;TELA;TEMPO;MINIMO;VERIFICA" "" ${ARGN})
  find_program(TAVIR_XVFB_RUN xvfb-run)
  if(NOT TAVIR_XVFB_RUN)
    message(WARNING "xvfb-run não encontrado: o teste ${teste} não será registrado")
    return()
  endif()
  if(NOT T_TELA)
    set(T_TELA 1440x900x24)
  endif()
  if(NOT T_TEMPO)
    set(T_TEMPO 90)
  endif()
  if(NOT T_MINIMO)
    set(T_MINIMO 1000)
  endif()
  add_test(NAME ${teste}
    COMMAND ${CMAKE_COMMAND} -DPROGRAMA=$<TARGET_FILE:${T_PROGRAMA}> -DXVFB_RUN=${TAVIR_XVFB_RUN}
            -DCAPTURA=${PROJECT_BINARY_DIR}/${T_CAPTURA} -DDADOS=${CMAKE_CURRENT_BINARY_DIR}/dados_xvfb
            -DTELA=${T_TELA} -DTEMPO=${T_TEMPO} -DMINIMO=${T_MINIMO} "-DQUEM=${T_QUEM}" "-DJANELA=${T_JANELA}"
            -DVERIFICA=${T_VERIFICA}
            -P ${PROJECT_SOURCE_DIR}/cmake/programa_xvfb.cmake)
  set_tests_properties(${teste} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${TAVIR_PROPRIEDADES_XVFB})
endfunction()

# tavir_capturas_xvfb(<test> PROGRAMA <target> IMAGENS <picture>... CASOS <n> LABEL <label>
#                     TIMEOUT <s> [FILTRO <gtest filter>] [GERENCIADOR <window manager>]
#                     [ENVIRONMENT <VAR=value>...])
#   The program's capture cases (*.Captura*, or FILTRO) run under a virtual X server (Debian xvfb);
#   the test passes when CASOS of them ran and passed and each picture was written into the build
#   folder (cmake/capturas_xvfb.cmake). The caller registers it only when xvfb-run was found
#   (TAVIR_XVFB_RUN).
function(tavir_capturas_xvfb teste)
  cmake_parse_arguments(PARSE_ARGV 1 C "" "PROGRAMA;CASOS;LABEL;TIMEOUT;FILTRO;GERENCIADOR" "IMAGENS;ENVIRONMENT")
  if(C_UNPARSED_ARGUMENTS OR NOT C_PROGRAMA OR NOT C_IMAGENS OR NOT C_CASOS OR NOT C_LABEL OR NOT C_TIMEOUT)
    message(FATAL_ERROR "tavir_capturas_xvfb(${teste}): PROGRAMA, IMAGENS, CASOS, LABEL and TIMEOUT are needed"
                        " (unknown: ${C_UNPARSED_ARGUMENTS})")
  endif()
  list(JOIN C_IMAGENS "," imagens)
  set(filtro)
  if(DEFINED C_FILTRO)
    set(filtro -DFILTRO=${C_FILTRO})
  endif()
  if(C_GERENCIADOR)
    list(APPEND filtro -DGERENCIADOR=${C_GERENCIADOR})
  endif()
  add_test(NAME ${teste}
    COMMAND ${CMAKE_COMMAND} -DPROGRAMA=$<TARGET_FILE:${C_PROGRAMA}> -DXVFB_RUN=${TAVIR_XVFB_RUN}
            -DPASTA=${PROJECT_BINARY_DIR} -DIMAGENS=${imagens} -DCASOS=${C_CASOS} ${filtro}
            -P ${PROJECT_SOURCE_DIR}/cmake/capturas_xvfb.cmake)
  set_tests_properties(${teste} PROPERTIES LABELS ${C_LABEL} TIMEOUT ${C_TIMEOUT} ${TAVIR_PROPRIEDADES_XVFB})
  # The build's cache of test material (template databases, keys), as every other test case has.
  set(ambiente "TAVIR_CACHE_BANCOS=${CMAKE_BINARY_DIR}/cache_bancos_teste" ${C_ENVIRONMENT})
  set_tests_properties(${teste} PROPERTIES ENVIRONMENT "${ambiente}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TavirFinal.cmake)
