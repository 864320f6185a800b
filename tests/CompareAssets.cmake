# Regenerates the assets into OUT and checks that they match the committed ones in
# ASSETS byte for byte, so the files in assets/ always come from make-assets.cpp.
#
#   cmake -DGENERATOR=<make-assets> -DASSETS=<assets dir> -DOUT=<scratch dir> -P CompareAssets.cmake

foreach(variable GENERATOR ASSETS OUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CompareAssets.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

execute_process(COMMAND "${GENERATOR}" "${OUT}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} ${OUT} failed (${result}):\n${output}")
endif()

set(files
  CueKey.wav CueMove.wav CueEnter.wav CueErase.wav CueOpen.wav CueClose.wav CueSave.wav
  clattern.xpm clattern-256.png
  sounds/typewriter/config.json sounds/typewriter/typewriter.wav
  sounds/soft/config.json sounds/soft/soft.wav)
foreach(name IN LISTS files)
  if(NOT EXISTS "${OUT}/${name}")
    message(FATAL_ERROR "${name} was not generated")
  endif()
  if(NOT EXISTS "${ASSETS}/${name}")
    message(FATAL_ERROR "${name} is missing from ${ASSETS}")
  endif()
  file(SHA256 "${OUT}/${name}" generated)
  file(SHA256 "${ASSETS}/${name}" committed)
  if(NOT generated STREQUAL committed)
    message(FATAL_ERROR "${name} differs from the generator's output; "
      "regenerate with: cmake --build build --target make-assets && build/make-assets assets")
  endif()
endforeach()
list(LENGTH files count)
message(STATUS "All ${count} assets match the generator")
