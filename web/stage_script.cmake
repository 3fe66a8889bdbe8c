# Stages one script for the site: whole-line comments, indentation and blank lines dropped
# (the site is served as it is, and the player has a size budget); with LOADER, the script's
# import of the loader is replaced by the loader itself, so the worker and the worklet are
# single files that a bundler may copy as they are.
#   cmake -DIN=drx-worker.js -DOUT=site/drx-worker.js [-DLOADER=drx-wasm.js] -P stage_script.cmake
file(READ "${IN}" text)
if(LOADER)
  file(READ "${LOADER}" loader)
  string(REGEX REPLACE "(^|\n)export " "\\1" loader "${loader}")
  string(REGEX MATCH "import {[^}]*} from './drx-wasm.js';" import "${text}")
  if(NOT import)
    message(FATAL_ERROR "${IN} does not import drx-wasm.js")
  endif()
  string(FIND "${text}" "${import}" at)
  string(LENGTH "${import}" length)
  string(SUBSTRING "${text}" 0 ${at} before)
  math(EXPR after_at "${at} + ${length}")
  string(SUBSTRING "${text}" ${after_at} -1 after)
  set(text "${before}${loader}${after}")
endif()
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "\n" text "\n${text}")
string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
string(REGEX REPLACE "\n\n+" "\n" text "${text}")
string(REGEX REPLACE "^\n" "" text "${text}")
file(WRITE "${OUT}" "${text}")
