# The layer rule, checked over every source file: a file includes only its own layer and those
# below it (docs/architecture.md, "Layers"). Run as a script:
#   cmake -DSOURCE_DIR=<tree> -P cmake/CheckLayers.cmake
# It lists every include that breaks the rule and fails when there is one.
#
#   core                     nothing above it
#   detect, notify           core (and neither the other)
#   app/common               core, detect, notify
#   app/cli                  app/common and below
#   ui                       app/common and below (Qt begins here)
#   app/desktop              ui and below
#
# Nothing below ui includes a Qt header, and no program file includes anything from tests/.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers.cmake needs -DSOURCE_DIR=<source tree>")
endif()

# Layer name, then the layers its files may include.
set(allowed_core core)
set(allowed_detect core detect)
set(allowed_notify core notify)
set(allowed_app/common core detect notify app/common)
set(allowed_app/cli core detect notify app/common app/cli)
set(allowed_ui core detect notify app/common ui)
set(allowed_app/desktop core detect notify app/common ui app/desktop)
set(layers core detect notify app/common app/cli ui app/desktop)
set(below_qt core detect notify app/common app/cli)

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
