# Installs the built tree into a fresh prefix and runs what was installed, away from the build
# tree: the console computes the installed examples exactly as the built console computes the
# source tree's, the installed GUI library finds the installed engine library, the host finds the
# GUI library, and the installed header compiles on its own.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DBUILT_CONSOLE=... -DCXX=... -DGUI=ON|OFF
#         -P InstallCheck.cmake

cmake_minimum_required(VERSION 3.20)

function(fail)
    string(JOIN "" text ${ARGN})
    message(FATAL_ERROR "${text}")
endfunction()

# run(<output variable> <working directory> <command...>): the command's standard output; fails
# on a non-zero exit.
function(run out dir)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}" RESULT_VARIABLE result
                    OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        string(JOIN " " command ${ARGN})
        fail("${command} (in ${dir}) gave ${result}:\n${output}\n${errors}")
    endif()
    set(${out} "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
run(log "${BUILD_DIR}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")

set(expected bin/Ombrix lib/libOmbrix.so include/ombrix/OmbrixApi.h
    share/ombrix/examples/fe-film.all share/ombrix/examples/fe-l3/fe-l3.all)
if(GUI)
    list(APPEND expected bin/OmbrixGui lib/libtavlor.so)
endif()
foreach(file IN LISTS expected)
    if(NOT EXISTS "${PREFIX}/${file}")
        fail("cmake --install did not install ${file}:\n${log}")
    endif()
endforeach()

# The examples, computed by the installed console and by the built one: the same curves. The
# resonant example reads the tables beside its state file, so both run in the example's folder.
set(console "${PREFIX}/bin/Ombrix")
run(installed "${PREFIX}" "${console}" "${PREFIX}/share/ombrix/examples/fe-film.all" -refl)
run(built "${SOURCE_DIR}" "${BUILT_CONSOLE}" "${SOURCE_DIR}/examples/fe-film.all" -refl)
if(installed STREQUAL "" OR NOT installed STREQUAL built)
    fail("the installed console computes fe-film.all otherwise than the built one:\n"
         "installed:\n${installed}\nbuilt:\n${built}")
endif()
run(installed "${PREFIX}/share/ombrix/examples/fe-l3" "${console}" fe-l3.all -escan)
run(built "${SOURCE_DIR}/examples/fe-l3" "${BUILT_CONSOLE}" fe-l3.all -escan)
if(installed STREQUAL "" OR NOT installed STREQUAL built)
    fail("the installed console computes the energy scan of fe-l3.all otherwise than the built "
         "one:\ninstalled:\n${installed}\nbuilt:\n${built}")
endif()

# A foreign program includes the header alone.
run(log "${PREFIX}" "${CXX}" -std=c++20 -fsyntax-only -x c++
    "${PREFIX}/include/ombrix/OmbrixApi.h")

if(GUI)
    # The installed GUI library loads the installed engine library, not the build tree's.
    run(libraries "${PREFIX}" ldd "${PREFIX}/lib/libtavlor.so")
    if(NOT libraries MATCHES "libOmbrix\\.so => ${PREFIX}/lib/libOmbrix\\.so")
        fail("the installed libtavlor.so does not load ${PREFIX}/lib/libOmbrix.so:\n${libraries}")
    endif()
    # The host loads libtavlor.so and calls into it: with a window system that does not exist,
    # the window system refuses to start (and aborts the process) only after that.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=no-such-platform
                            "${PREFIX}/bin/OmbrixGui"
                    WORKING_DIRECTORY "${PREFIX}" RESULT_VARIABLE result
                    OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
    if(errors MATCHES "Cannot load" OR NOT errors MATCHES "no-such-platform")
        fail("the installed OmbrixGui did not start libtavlor.so (${result}):\n${output}\n"
             "${errors}")
    endif()
endif()
