# Included by the xvfb test runners: runs PROGRAMA with the gtest filter FILTRO under xvfb-run on
# the X platform, TAVIR_CAPTURAS set to PASTA; with GERENCIADOR, that window manager runs on the X
# server beside the program (pEspera seconds ahead of it) and ends after it, the program's exit code
# being the run's. Sets pRc, pSaida and pErros in the caller's scope.
function(tavir_executa_xvfb pLimite pEspera pRc pSaida pErros)
  if(GERENCIADOR)
    set(ambiente TAVIR_GERENCIADOR_JANELAS=${GERENCIADOR})
    set(executa sh -c "\"$0\" & gerenciador=$!
sleep ${pEspera}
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
    TIMEOUT ${pLimite})
  set(${pRc} "${rc}" PARENT_SCOPE)
  set(${pSaida} "${saida}" PARENT_SCOPE)
  set(${pErros} "${erros}" PARENT_SCOPE)
endfunction()
