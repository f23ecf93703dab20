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

# Copies `source` to dist/`name` when it changes; with OFFLINE, the service
# worker keeps a copy of it for the page to open without the network.
set(KOLVEX_WEB_PAGE_OUTPUTS)
set(KOLVEX_WEB_OFFLINE_FILES ./ kolvex.js kolvex.wasm)
function(kolvex_web_file source name)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "OFFLINE" "" "")
  add_custom_command(
    OUTPUT ${KOLVEX_WEB_DIST}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${KOLVEX_WEB_DIST}/${name}
    DEPENDS ${source}
    VERBATIM)
  set(KOLVEX_WEB_PAGE_OUTPUTS ${KOLVEX_WEB_PAGE_OUTPUTS} ${KOLVEX_WEB_DIST}/${name} PARENT_SCOPE)
  if(ARG_OFFLINE)
    set(KOLVEX_WEB_OFFLINE_FILES ${KOLVEX_WEB_OFFLINE_FILES} ${name} PARENT_SCOPE)
  endif()
endfunction()

# The page's script: kolvex_page.js and one module for each of its parts.
set(KOLVEX_WEB_PAGE_MODULES events folder host keys opening pictures pointer running
    screen_size state test_hooks typing)
foreach(file index.html kolvex_page.js kolvex.webmanifest)
  kolvex_web_file(${CMAKE_SOURCE_DIR}/web/${file} ${file} OFFLINE)
endforeach()
foreach(module ${KOLVEX_WEB_PAGE_MODULES})
  kolvex_web_file(${CMAKE_SOURCE_DIR}/web/page/${module}.mjs page/${module}.mjs OFFLINE)
endforeach()
kolvex_web_file(${CMAKE_SOURCE_DIR}/data/icons/kolvex.svg kolvex.svg OFFLINE)
kolvex_web_file(${CMAKE_SOURCE_DIR}/data/icons/kolvex.png kolvex.png OFFLINE)
# The zip writer behind "Download all" (npm ci in web/ puts it there).
set(KOLVEX_FFLATE ${CMAKE_SOURCE_DIR}/web/node_modules/fflate/umd/index.js)
if(NOT EXISTS ${KOLVEX_FFLATE})
  message(FATAL_ERROR "web/node_modules/fflate is missing: run npm ci in web/ (make web does)")
endif()
kolvex_web_file(${KOLVEX_FFLATE} fflate.js OFFLINE)
kolvex_web_file(${CMAKE_SOURCE_DIR}/web/node_modules/fflate/LICENSE fflate-LICENSE.txt)

# The numbers the page shares with the program (event kinds and requests,
# the screen's size, the canvas, the first line of its own picture file),
# written from the C++ headers that give them by a tool built for this
# machine. (The compiler writes the dependency file of the last source only:
# page_numbers.cpp's, the one with the headers; the code page's source is
# named below.)
set(KOLVEX_PAGE_NUMBERS_TOOL ${CMAKE_BINARY_DIR}/generated/page_numbers)
add_custom_command(
  OUTPUT ${KOLVEX_PAGE_NUMBERS_TOOL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${KOLVEX_HOST_CXX} -std=c++20 -O1 -I${CMAKE_SOURCE_DIR}/src -MD -MF
          ${KOLVEX_PAGE_NUMBERS_TOOL}.d -o ${KOLVEX_PAGE_NUMBERS_TOOL}
          ${CMAKE_SOURCE_DIR}/src/text/cp437.cpp ${CMAKE_SOURCE_DIR}/devtools/page_numbers.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/devtools/page_numbers.cpp ${CMAKE_SOURCE_DIR}/src/text/cp437.cpp
          ${CMAKE_SOURCE_DIR}/src/text/cp437.h
  DEPFILE ${KOLVEX_PAGE_NUMBERS_TOOL}.d
  COMMENT "Building the page's numbers tool for this machine"
  VERBATIM)
add_custom_command(
  OUTPUT ${KOLVEX_WEB_DIST}/page/numbers.mjs
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KOLVEX_WEB_DIST}/page
  COMMAND ${KOLVEX_PAGE_NUMBERS_TOOL} ${KOLVEX_WEB_DIST}/page/numbers.mjs
  DEPENDS ${KOLVEX_PAGE_NUMBERS_TOOL}
  COMMENT "Writing the page's numbers from the C++ headers"
  VERBATIM)
list(APPEND KOLVEX_WEB_PAGE_OUTPUTS ${KOLVEX_WEB_DIST}/page/numbers.mjs)
list(APPEND KOLVEX_WEB_OFFLINE_FILES page/numbers.mjs)

# The service worker, with the list of every file it keeps for offline use.
configure_file(${CMAKE_SOURCE_DIR}/web/kolvex_sw.js ${KOLVEX_WEB_DIST}/kolvex_sw.js @ONLY)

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
