# Reads every #include of engine/, console/ and gui/ and fails on one that runs against the order
# of the folders:
#   engine/numbers <- engine/model <- engine/profile, engine/matrix <- engine/calc <- engine/fit
#   <- console, gui/shell <- gui/views <- the GUI library's entry and host (gui/'s top)
# A folder includes its own files and those of the folders to its left. So the engine includes
# nothing of the console or the GUI, the console nothing of the GUI, and the shell reaches the
# views only through the hooks the library's entry hands it (gui/shell/ViewHooks.h), never by an
# include. A file belongs to the folder it lies under at any depth: engine/fit/scan/* is fit,
# gui/shell/chart/* is shell. Besides, a quoted include names a file by its path from the
# repository root, and neither the engine nor the console includes Qt.
#
#   cmake -DSOURCE_DIR=<repository root> -P IncludeLayering.cmake

cmake_minimum_required(VERSION 3.20)

# layer(<output variable> <path from the repository root>): the folder a file belongs to, empty
# for a file outside engine/, console/ and gui/.
function(layer out path)
    set(result "")
    if(path MATCHES "^engine/([^/]+)/")
        set(result "${CMAKE_MATCH_1}")
    elseif(path MATCHES "^console/")
        set(result console)
    elseif(path MATCHES "^gui/(shell|views)/")
        set(result "${CMAKE_MATCH_1}")
    elseif(path MATCHES "^gui/")
        set(result gui)
    endif()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(engine numbers model profile matrix calc fit)
# The folders each folder may include.
set(allowed_numbers numbers)
set(allowed_model numbers model)
set(allowed_profile numbers model profile)
set(allowed_matrix numbers model matrix)
set(allowed_calc numbers model profile matrix calc)
set(allowed_fit ${engine})
set(allowed_console ${engine} console)
set(allowed_shell ${engine} shell)
set(allowed_views ${engine} shell views)
set(allowed_gui ${engine} shell views gui)
set(without_qt ${engine} console)

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES false
     "${SOURCE_DIR}/engine/*" "${SOURCE_DIR}/console/*" "${SOURCE_DIR}/gui/*")
list(FILTER files INCLUDE REGEX "\\.(h|hpp|cpp|cc|c|inc)$")
list(SORT files)
if(NOT files)
    message(FATAL_ERROR "no sources under ${SOURCE_DIR}/engine, console or gui")
endif()

set(faults "")
set(checked 0)
foreach(file IN LISTS files)
    layer(from "${file}")
    if(from STREQUAL "")
        message(FATAL_ERROR "${file} lies in no folder of the order")
    endif()
    if(NOT DEFINED allowed_${from})
        list(APPEND faults "${file}: its folder ${from} has no place in the order")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        math(EXPR checked "${checked} + 1")
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
            set(included "${CMAKE_MATCH_1}")
            if(NOT EXISTS "${SOURCE_DIR}/${included}")
                list(APPEND faults "${file}: \"${included}\" is no path from the repository root")
                continue()
            endif()
            layer(to "${included}")
            if(to STREQUAL "" OR NOT to IN_LIST allowed_${from})
                list(APPEND faults "${file} (${from}) includes ${included} (${to})")
            endif()
        elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(Q[^>]*)>" AND from IN_LIST without_qt)
            list(APPEND faults "${file} (${from}) includes Qt's <${CMAKE_MATCH_1}>")
        endif()
    endforeach()
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "no #include read under ${SOURCE_DIR}")
endif()
if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Includes against the order of the folders:\n  ${text}")
endif()
