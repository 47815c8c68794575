# Reads the #include lines of every layer's sources and fails on each that names a header of a layer
# above, or of a folder of src/ that is in no layer. Run as
#   cmake -DSOURCE_DIR=src -DLAYERS=base,qwk,... -P checklayers.cmake
# with LAYERS from the lowest up. A folder's tests are left out: they may drive it through the key loop
# above it, and the one test binary links every layer.
string(REPLACE "," ";" layers "${LAYERS}")
set(faults 0)
foreach(layer IN LISTS layers)
  list(FIND layers ${layer} level)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cc)
  list(FILTER sources EXCLUDE REGEX "_test\\.cc$")
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include \"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"/]+)/.*" "\\1" folder "${line}")
      list(FIND layers ${folder} included)
      if(included GREATER level OR (included EQUAL -1 AND IS_DIRECTORY ${SOURCE_DIR}/${folder}))
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        message("src/${name}: ${line}: ${folder} is not a layer below ${layer}")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} #include lines run against the layers ${LAYERS}")
endif()
