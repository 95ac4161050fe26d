# Runs the DeSTDA road under xvfb-run on the X platform, with TAVIR_CAPTURAS set to the build
# folder; checks that it ran (not skipped), passed and left a picture of every step.
file(GLOB antigas ${PASTA}/destda_*.png)
if(antigas)
  file(REMOVE ${antigas})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb TAVIR_CAPTURAS=${PASTA}
          ${XVFB_RUN} -a -s "-screen 0 1440x900x24" ${PROGRAMA} --gtest_filter=CaminhoDaDeSTDA.*
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE saida
  ERROR_VARIABLE erros
  TIMEOUT 380)
message(STATUS "saída:\n${saida}\n${erros}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "O caminho da DeSTDA terminou com código ${rc}")
endif()
if(saida MATCHES "SKIPPED" OR NOT saida MATCHES "PASSED  \\] 1 test")
  message(FATAL_ERROR "O caminho da DeSTDA não rodou")
endif()
file(GLOB imagens ${PASTA}/destda_*.png)
list(LENGTH imagens n)
if(n LESS 10)
  message(FATAL_ERROR "Faltam imagens do caminho da DeSTDA: ${n} em ${PASTA}")
endif()
foreach(i IN LISTS imagens)
  file(SIZE ${i} tamanho)
  if(tamanho LESS 1000)
    message(FATAL_ERROR "A imagem ${i} está vazia (${tamanho} bytes)")
  endif()
endforeach()
