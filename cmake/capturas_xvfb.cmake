# Runs a test program's capture tests (*.Captura*) under xvfb-run on the X platform, with
# TAVIR_CAPTURAS set to the build folder; checks that CASOS of them ran (none skipped), passed and
# left their pictures IMAGENS (names separated by ","). FILTRO narrows the tests run (one
# fixture's tests at a time, when its fixture cannot run twice in one process). GERENCIADOR: a
# window manager started beside them.
if(NOT DEFINED FILTRO)
  set(FILTRO "*.Captura*")
endif()
string(REPLACE "," ";" imagens "${IMAGENS}")
foreach(i IN LISTS imagens)
  file(REMOVE ${PASTA}/${i})
endforeach()
# With GERENCIADOR, that window manager runs on the X server beside the program (and ends after it).
if(GERENCIADOR)
  set(ambiente TAVIR_GERENCIADOR_JANELAS=${GERENCIADOR})
  set(executa sh -c "\"$0\" & gerenciador=$!
sleep 1
\"$1\" --gtest_filter=${FILTRO}
rc=$?
kill $gerenciador
exit $rc" ${GERENCIADOR} ${PROGRAMA})
else()
  set(ambiente)
  set(executa ${PROGRAMA} --gtest_filter=${FILTRO})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb TAVIR_CAPTURAS=${PASTA} ${ambiente}
          ${XVFB_RUN} -a -s "-screen 0 1440x900x24" ${executa}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE saida
  ERROR_VARIABLE erros
  TIMEOUT 90)
message(STATUS "saída:\n${saida}\n${erros}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Os testes de captura terminaram com código ${rc}")
endif()
if(CASOS EQUAL 1)
  set(esperado "PASSED  \\] 1 test")
else()
  set(esperado "PASSED  \\] ${CASOS} tests")
endif()
if(saida MATCHES "SKIPPED" OR NOT saida MATCHES "${esperado}")
  message(FATAL_ERROR "Os testes de captura não rodaram todos")
endif()
foreach(i IN LISTS imagens)
  if(NOT EXISTS ${PASTA}/${i})
    message(FATAL_ERROR "A imagem ${i} não foi gravada em ${PASTA}")
  endif()
  file(SIZE ${PASTA}/${i} tamanho)
  if(tamanho LESS 1000)
    message(FATAL_ERROR "A imagem ${i} está vazia (${tamanho} bytes)")
  endif()
endforeach()
