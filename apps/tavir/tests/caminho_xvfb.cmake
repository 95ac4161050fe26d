# Runs a road of the in-process main window under xvfb-run on the X platform, with TAVIR_CAPTURAS
# set to the build folder; checks that it ran (not skipped), passed and left its pictures.
#   PROGRAMA, XVFB_RUN, PASTA: the test program, xvfb-run and the pictures' folder
#   FILTRO: the road's gtest filter; IMAGENS: the glob of its pictures (old ones removed first)
#   NOME: the road's name in the messages ("caminho do usuário")
#   MINIMO: with it, at least this many pictures, none empty; without it, at least one
#   GERENCIADOR: a window manager started on the X server beside the road (and ended after it)
#   LIMITE: seconds the road may take
file(GLOB antigas ${PASTA}/${IMAGENS})
if(antigas)
  file(REMOVE ${antigas})
endif()
if(GERENCIADOR)
  # The window manager runs while the road runs; the road's exit code is the script's.
  set(ambiente TAVIR_GERENCIADOR_JANELAS=${GERENCIADOR})
  set(executa sh -c "\"$0\" & gerenciador=$!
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
  TIMEOUT ${LIMITE})
message(STATUS "saída:\n${saida}\n${erros}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "O ${NOME} terminou com código ${rc}")
endif()
if(saida MATCHES "SKIPPED" OR NOT saida MATCHES "PASSED  \\] 1 test")
  message(FATAL_ERROR "O ${NOME} não rodou")
endif()
file(GLOB imagens ${PASTA}/${IMAGENS})
if(NOT MINIMO)
  if(NOT imagens)
    message(FATAL_ERROR "Falta a imagem do ${NOME} em ${PASTA}")
  endif()
  return()
endif()
list(LENGTH imagens n)
if(n LESS MINIMO)
  message(FATAL_ERROR "Faltam imagens do ${NOME}: ${n} em ${PASTA}")
endif()
foreach(i IN LISTS imagens)
  file(SIZE ${i} tamanho)
  if(tamanho LESS 1000)
    message(FATAL_ERROR "A imagem ${i} está vazia (${tamanho} bytes)")
  endif()
endforeach()
