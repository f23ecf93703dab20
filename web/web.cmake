# The web page: the program built for the browser as kolvex.js + kolvex.wasm,
# with our own page, its service worker, manifest, icons and zip library
# beside them in build-web/dist/: that folder is what is served, and all of
# it. Included by the top CMakeLists.txt when building with emscripten.

set(KOLVEX_WEB_DIST ${CMAKE_BINARY_DIR}/dist)
set_target_properties(kolvex PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KOLVEX_WEB_DIST})

target_link_options(kolvex PRIVATE
  -fexceptions
  # The program polls; ASYNCIFY lets its input reads hand control back to
  # the browser (emscripten_sleep, or a park until the page's next event)
  # and resume where they were.
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_IMPORTS=kolvex_web_park
  -sALLOW_MEMORY_GROWTH=1
  # The in-memory folder of the program's files (the page keeps each
  # finished file in the browser's IndexedDB).
  -sFORCE_FILESYSTEM=1
  -sMODULARIZE=1
  -sEXPORT_NAME=createKolvex
  -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=_kolvex_run
  -sEXPORTED_RUNTIME_METHODS=ccall,FS
  --no-entry)

# Copies `source` to dist/`name` when it changes.
set(KOLVEX_WEB_PAGE_OUTPUTS)
function(kolvex_web_file source name)
  add_custom_command(
    OUTPUT ${KOLVEX_WEB_DIST}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${KOLVEX_WEB_DIST}/${name}
    DEPENDS ${source}
    VERBATIM)
  set(KOLVEX_WEB_PAGE_OUTPUTS ${KOLVEX_WEB_PAGE_OUTPUTS} ${KOLVEX_WEB_DIST}/${name} PARENT_SCOPE)
endfunction()

foreach(file index.html kolvex_page.js kolvex_sw.js kolvex.webmanifest)
  kolvex_web_file(${CMAKE_SOURCE_DIR}/web/${file} ${file})
endforeach()
kolvex_web_file(${CMAKE_SOURCE_DIR}/data/icons/kolvex.svg kolvex.svg)
kolvex_web_file(${CMAKE_SOURCE_DIR}/data/icons/kolvex.png kolvex.png)
# The zip writer behind "Download all" (npm ci in web/ puts it there).
set(KOLVEX_FFLATE ${CMAKE_SOURCE_DIR}/web/node_modules/fflate/umd/index.js)
if(NOT EXISTS ${KOLVEX_FFLATE})
  message(FATAL_ERROR "web/node_modules/fflate is missing: run npm ci in web/ (make web does)")
endif()
kolvex_web_file(${KOLVEX_FFLATE} fflate.js)
kolvex_web_file(${CMAKE_SOURCE_DIR}/web/node_modules/fflate/LICENSE fflate-LICENSE.txt)
add_custom_target(kolvex_web_page ALL DEPENDS ${KOLVEX_WEB_PAGE_OUTPUTS})

# The browser test: Debian's chromium driven by playwright-core (npm ci in
# web/ first). Off unless asked for, since it needs both.
option(KOLVEX_WEB_E2E "Register the browser test of the web page with ctest" OFF)
if(KOLVEX_WEB_E2E)
  find_program(NODE_EXECUTABLE node REQUIRED)
  enable_testing()
  add_test(NAME web.e2e COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/e2e.test.mjs
                                ${KOLVEX_WEB_DIST})
  set_tests_properties(web.e2e PROPERTIES TIMEOUT 600)
endif()
