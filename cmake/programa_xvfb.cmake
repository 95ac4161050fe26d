# Starts an installed program on a fresh data folder under xvfb-run with the option that saves a
# picture of its window (--captura-tela); checks that it ended by itself with code 0 and left a
# picture of at least MINIMO bytes. QUEM and JANELA name the program and its window in the
# messages; VERIFICA, when given, is a script of the program's own checks, run after these with
# `saida` and `erros` holding what the program wrote. The program gets its own data folder and its
# own temporary folder, so it never meets a copy the user runs beside the tests.
file(REMOVE_RECURSE ${DADOS})
file(MAKE_DIRECTORY ${DADOS} ${DADOS}/tmp)
file(REMOVE ${CAPTURA})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TAVIR_HOME=${DADOS} TMPDIR=${DADOS}/tmp --unset=QT_QPA_PLATFORM
          ${XVFB_RUN} -a -s "-screen 0 ${TELA}" ${PROGRAMA} --captura-tela ${CAPTURA}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE saida
  ERROR_VARIABLE erros
  TIMEOUT ${TEMPO})
message(STATUS "saída:\n${saida}\n${erros}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${QUEM} terminou com código ${rc}")
endif()
if(NOT EXISTS ${CAPTURA})
  message(FATAL_ERROR "A imagem ${JANELA} não foi gravada em ${CAPTURA}")
endif()
file(SIZE ${CAPTURA} tamanho)
if(tamanho LESS ${MINIMO})
  message(FATAL_ERROR "A imagem ${JANELA} está vazia (${tamanho} bytes)")
endif()
if(VERIFICA)
  include(${VERIFICA})
endif()
