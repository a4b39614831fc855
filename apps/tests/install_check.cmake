# Installs the build into a scratch prefix and runs the installed kavramuon
# from there: the program lands in bin/ and finds its libraries through its
# run path, and its plots the installed Python package relative to itself.
# Arguments: -DBUILD_DIR=... -DPREFIX=... -DPYTHON=... -DPYTHON_DIR=... (the
# package's folder under the prefix; empty without the Python module)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
if(NOT EXISTS "${PREFIX}/bin/kavramuon")
  message(FATAL_ERROR "not installed: bin/kavramuon")
endif()

execute_process(COMMAND "${PREFIX}/bin/kavramuon" xsec ion acoeff --energy 10 --medium water
                RESULT_VARIABLE status OUTPUT_VARIABLE value ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT value MATCHES "^0\\.00[0-9]+")
  message(FATAL_ERROR "installed kavramuon failed: ${status} ${value} ${errors}")
endif()

# The plot figures need matplotlib and the installed package's entry point;
# the program is run without PYTHONPATH, so it must find the package itself.
set(plot_ready 1)
if(PYTHON_DIR)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PYTHONPATH=${PREFIX}/${PYTHON_DIR}"
                          "${PYTHON}" -c "import importlib.util, matplotlib; importlib.util.find_spec('kavramuon.plot').name"
                  RESULT_VARIABLE plot_ready OUTPUT_QUIET ERROR_QUIET)
endif()
if(plot_ready EQUAL 0)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=PYTHONPATH
                          "${PREFIX}/bin/kavramuon" plot eloss --medium water --emax 100 --output "${PREFIX}/eloss.png"
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT EXISTS "${PREFIX}/eloss.png")
    message(FATAL_ERROR "installed kavramuon plot failed: ${status} ${errors}")
  endif()
else()
  message(STATUS "installed kavramuon plot not tried: no installed kavramuon.plot with matplotlib")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed kavramuon runs")
