# Runs the first start of the installed program under xvfb-run with a window manager (openbox)
# on the X platform, pictures into the build folder (caminho_*gerenciador*.png); checks that it
# ran (not skipped) and passed.
file(GLOB antigas ${PASTA}/caminho_*gerenciador*.png)
if(antigas)
  file(REMOVE ${antigas})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb TAVIR_CAPTURAS=${PASTA} TAVIR_GERENCIADOR_JANELAS=${GERENCIADOR}
          ${XVFB_RUN} -a -s "-screen 0 1440x900x24"
          sh -c "\"$0\" & gerenciador=$!; \"$1\" --gtest_filter=CaminhoDoUsuario.PrimeiroInicioSobGerenciadorDeJanelas; rc=$?; kill $gerenciador; exit $rc"
          ${GERENCIADOR} ${PROGRAMA}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE saida
  ERROR_VARIABLE erros
  TIMEOUT 170)
message(STATUS "saída:\n${saida}\n${erros}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "O primeiro início sob o gerenciador de janelas terminou com código ${rc}")
endif()
if(saida MATCHES "SKIPPED" OR NOT saida MATCHES "PASSED  \\] 1 test")
  message(FATAL_ERROR "O primeiro início sob o gerenciador de janelas não rodou")
endif()
file(GLOB imagens ${PASTA}/caminho_*gerenciador*.png)
if(NOT imagens)
  message(FATAL_ERROR "Falta a imagem do primeiro início sob o gerenciador de janelas em ${PASTA}")
endif()
