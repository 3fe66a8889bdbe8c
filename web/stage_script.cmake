# Stages one of the player's scripts for the site and the package: minified by esbuild (the
# player has a size budget), with its source map beside it, which pages never load and a
# browser's developer tools read for readable stacks.  With BUNDLE, what the script imports
# (the loader) is taken in, so the worker and the worklet are single files that a bundler may
# copy as they are.
#   cmake -DESBUILD=esbuild -DIN=drx-worker.js -DOUT=site/drx-worker.js [-DBUNDLE=ON] -P stage_script.cmake
set(bundle)
if(BUNDLE)
  set(bundle --bundle)
endif()
execute_process(COMMAND ${ESBUILD} ${IN} ${bundle} --minify --format=esm --target=es2022 --sourcemap
    --source-root=source/ --outfile=${OUT} --log-level=warning
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "esbuild failed on ${IN}")
endif()
# The map names its sources by their path from the build folder; name them by file alone, so
# that no build path is shipped (their text is in the map).
get_filename_component(in_dir ${IN} DIRECTORY)
get_filename_component(out_dir ${OUT} DIRECTORY)
file(RELATIVE_PATH from_out ${out_dir} ${in_dir})
file(READ ${OUT}.map map)
string(REPLACE "\"${from_out}/" "\"" map "${map}")
file(WRITE ${OUT}.map "${map}")
