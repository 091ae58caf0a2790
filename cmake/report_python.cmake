# The campaign report is Python on pandas, SciPy and Matplotlib. The python3 first on PATH
# may lack them (a pyenv one, say), so the interpreter optrun starts is chosen here: the
# first candidate that imports all three, else the first that exists, which then names the
# missing module when the report is asked for. -DREPORT_PYTHON=... chooses another.
if(NOT REPORT_PYTHON)
  set(report_python_candidates /usr/bin/python3)
  find_program(path_python3 NAMES python3 NO_CACHE)
  if(path_python3)
    list(APPEND report_python_candidates ${path_python3})
  endif()
  set(chosen "")
  foreach(candidate ${report_python_candidates})
    if(NOT EXISTS ${candidate})
      continue()
    endif()
    if(NOT chosen)
      set(chosen ${candidate})
    endif()
    execute_process(COMMAND ${candidate} -c "import pandas, scipy, matplotlib"
                    RESULT_VARIABLE has_modules OUTPUT_QUIET ERROR_QUIET)
    if(has_modules EQUAL 0)
      set(chosen ${candidate})
      break()
    endif()
  endforeach()
  if(NOT chosen)
    set(chosen python3)
  endif()
  set(REPORT_PYTHON ${chosen} CACHE FILEPATH
      "Python interpreter (with pandas, scipy, matplotlib) that optrun campaign report starts")
  message(STATUS "Campaign report interpreter: ${REPORT_PYTHON}")
endif()
