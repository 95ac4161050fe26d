# Starts the installed program on a fresh data folder under xvfb-run, with the option that saves
# a picture of the main window after its first show and closes it; checks that it ended with
# code 0, said nothing unexpected and left a picture.
file(REMOVE_RECURSE ${DADOS})
file(MAKE_DIRECTORY ${DADOS})
file(REMOVE ${CAPTURA})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TAVIR_HOME=${DADOS} --unset=QT_QPA_PLATFORM
          ${XVFB_RUN} -a -s "-screen 0 1440x900x24" ${PROGRAMA} --captura-tela ${CAPTURA}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE saida
  ERROR_VARIABLE erros
  TIMEOUT 90)
message(STATUS "saída:\n${saida}\n${erros}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "O programa terminou com código ${rc}")
endif()
if(NOT EXISTS ${CAPTURA})
  message(FATAL_ERROR "A imagem da janela principal não foi gravada em ${CAPTURA}")
endif()
file(SIZE ${CAPTURA} tamanho)
if(tamanho LESS 1000)
  message(FATAL_ERROR "A imagem da janela principal está vazia (${tamanho} bytes)")
endif()
foreach(esperado "Confirmação: A base de dados local" "Atenção: Tem certeza que deseja sair do TAVIR?")
  string(FIND "${erros}" "${esperado}" achou)
  if(achou EQUAL -1)
    message(FATAL_ERROR "Faltou a mensagem \"${esperado}\"")
  endif()
endforeach()
if(erros MATCHES "Erro:")
  message(FATAL_ERROR "A primeira abertura mostrou um erro")
endif()
if(NOT EXISTS ${DADOS}/TAVIR.fdb OR NOT EXISTS ${DADOS}/TAVIR.ini)
  message(FATAL_ERROR "A primeira abertura não criou a base e as configurações em ${DADOS}")
endif()
