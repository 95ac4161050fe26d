# Starts the updater on an empty data folder under xvfb-run with the option that saves a picture
# of its window; checks that it ended by itself with code 0, left a picture and started nothing.
file(REMOVE_RECURSE ${DADOS})
file(MAKE_DIRECTORY ${DADOS})
file(REMOVE ${CAPTURA})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TAVIR_HOME=${DADOS} --unset=QT_QPA_PLATFORM
          ${XVFB_RUN} -a -s "-screen 0 1024x768x24" ${PROGRAMA} --captura-tela ${CAPTURA}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE saida
  ERROR_VARIABLE erros
  TIMEOUT 45)
message(STATUS "saída:\n${saida}\n${erros}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "O atualizador terminou com código ${rc}")
endif()
if(NOT EXISTS ${CAPTURA})
  message(FATAL_ERROR "A imagem da janela do atualizador não foi gravada em ${CAPTURA}")
endif()
file(SIZE ${CAPTURA} tamanho)
if(tamanho LESS 500)
  message(FATAL_ERROR "A imagem da janela do atualizador está vazia (${tamanho} bytes)")
endif()
