# The layer rule, checked over every source file: a file includes only its own layer and those
# below it (docs/architecture.md, "Layers"). Run as a script:
#   cmake -DSOURCE_DIR=<tree> -P cmake/CheckLayers.cmake
# It lists every include that breaks the rule and fails when there is one.
#
# Each layer is a top-level folder whose number is its height, so `ls` shows them in order:
#   1-core                   nothing above it
#   2-detect, 2-notify       1-core (and neither the other)
#   3-engine                 2-* and below
#   4-cli, 4-ui              3-engine and below (and neither the other; Qt begins in 4-ui)
#   5-desktop                4-ui and below
# A file may include its own folder and any folder with a lower number.
#
# Nothing below 4-ui includes a Qt header, and no program file includes anything from tests/.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers.cmake needs -DSOURCE_DIR=<source tree>")
endif()

set(layers 1-core 2-detect 2-notify 3-engine 4-cli 4-ui 5-desktop)
set(below_qt 1-core 2-detect 2-notify 3-engine 4-cli)
foreach(layer ${layers})
  string(REGEX REPLACE "-.*" "" height ${layer})
  set(allowed_${layer} ${layer})
  foreach(other ${layers})
    string(REGEX REPLACE "-.*" "" otherHeight ${other})
    if(otherHeight LESS height)
      list(APPEND allowed_${layer} ${other})
    endif()
  endforeach()
endforeach()

# The layer a path inside the tree belongs to ("" for none of them).
function(layer_of path out)
  set(found "")
  foreach(layer ${layers})
    string(LENGTH "${layer}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${layer}/")
      set(found ${layer})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(layer ${layers})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file ${files})
    set(own ${layer})
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" target "${line}")
      if(line MATCHES "include[ \t]*<" AND target MATCHES "^Q" AND own IN_LIST below_qt)
        list(APPEND problems "${file}: <${target}>: no Qt header below ui/")
        continue()
      endif()
      if(target MATCHES "^tests/")
        list(APPEND problems "${file}: \"${target}\": program files never include tests/")
        continue()
      endif()
      layer_of("${target}" included)
      if(included STREQUAL "" OR included IN_LIST allowed_${own})
        continue()
      endif()
      string(REPLACE ";" ", " may "${allowed_${own}}")
      list(APPEND problems "${file}: \"${target}\": ${own}/ may include only ${may}")
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Includes that break the layer rule (docs/architecture.md):\n  ${text}")
endif()
