# Fails when a source outside the tests' folders accepts any hierarchy or carries a developer
# workstation mode: the signer trusts only the installation's trust anchors.
#   cmake -DRAIZ=<source folder> -P sem_hierarquia_qualquer.cmake
if(NOT RAIZ)
  message(FATAL_ERROR "RAIZ não informada")
endif()
file(GLOB_RECURSE fontes LIST_DIRECTORIES false
     "${RAIZ}/*.h" "${RAIZ}/*.hpp" "${RAIZ}/*.cpp" "${RAIZ}/*.cc" "${RAIZ}/*.cxx" "${RAIZ}/*.inc" "${RAIZ}/*.in")
set(falhas)
foreach(f IN LISTS fontes)
  file(RELATIVE_PATH rel "${RAIZ}" "${f}")
  if(rel MATCHES "(^|/)tests/" OR rel MATCHES "^build[^/]*/" OR rel MATCHES "(^|/)\\.git/")
    continue()
  endif()
  file(STRINGS "${f}" linhas REGEX "haQualquerHierarquia|EhEstacaoDesenvolvimento|[Ee]staca?o(Desenvolvimento| de desenvolvimento)|Essa vers.o (deixa assinar|analisa) qualquer")
  foreach(l IN LISTS linhas)
    # The declaration of the set's members and the one test that reads it.
    if(rel STREQUAL "signer/uteis_verificacao_certificado.h"
       AND l MATCHES "^enum class THierarquias { haQualquerHierarquia, haNenhumaHierarquia, haICPBrasil }")
      continue()
    endif()
    if(rel STREQUAL "signer/uteis_verificacao_certificado.cpp"
       AND l MATCHES "^ +if \\(HierarquiasAceitas\\.contains\\(THierarquias::haQualquerHierarquia\\)\\)$")
      continue()
    endif()
    list(APPEND falhas "${rel}: ${l}")
  endforeach()
endforeach()
if(falhas)
  list(JOIN falhas "\n  " texto)
  message(FATAL_ERROR "Fontes fora dos testes que aceitam qualquer hierarquia ou têm modo de estação de desenvolvimento:\n  ${texto}")
endif()
list(LENGTH fontes n)
message(STATUS "${n} fontes verificadas")
