# Installs the build into a scratch prefix and runs the installed kavramuon
# from there: the program lands in bin/, its script and data in
# share/kavramuon/, and it finds its libraries through its run path.
# Arguments: -DBUILD_DIR=... -DPREFIX=... -DPYTHON=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file bin/kavramuon share/kavramuon/kavramuon_plot.py)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

execute_process(COMMAND "${PREFIX}/bin/kavramuon" xsec ion acoeff --energy 10 --medium water
                RESULT_VARIABLE status OUTPUT_VARIABLE value ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT value MATCHES "^0\\.00[0-9]+")
  message(FATAL_ERROR "installed kavramuon failed: ${status} ${value} ${errors}")
endif()

execute_process(COMMAND "${PYTHON}" -c "import matplotlib" RESULT_VARIABLE no_matplotlib
                OUTPUT_QUIET ERROR_QUIET)
if(no_matplotlib EQUAL 0)
  execute_process(COMMAND "${PREFIX}/bin/kavramuon" plot eloss --medium water --emax 100
                          --output "${PREFIX}/eloss.png"
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT EXISTS "${PREFIX}/eloss.png")
    message(FATAL_ERROR "installed kavramuon plot failed: ${status} ${errors}")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed kavramuon runs")
