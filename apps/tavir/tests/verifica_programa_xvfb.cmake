# The first start on a fresh data folder: the two questions it answers by itself, no error, and
# the database and settings it created.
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
