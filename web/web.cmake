# The web page: the program built for the browser as kolvex.js + kolvex.wasm,
# with our own page beside them in the build folder. Included by the top
# CMakeLists.txt when building with emscripten.

target_link_options(kolvex PRIVATE
  -fexceptions
  # The program polls; ASYNCIFY lets its input reads hand control back to
  # the browser (emscripten_sleep) and resume where they were.
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  # The in-memory files that Save as writes and Load reads.
  -sFORCE_FILESYSTEM=1
  -sMODULARIZE=1
  -sEXPORT_NAME=createKolvex
  -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=_kolvex_run
  -sEXPORTED_RUNTIME_METHODS=ccall,FS
  --no-entry)

set(KOLVEX_WEB_PAGE_FILES index.html kolvex_page.js)
set(KOLVEX_WEB_PAGE_OUTPUTS)
foreach(file ${KOLVEX_WEB_PAGE_FILES})
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${CMAKE_BINARY_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file}
    VERBATIM)
  list(APPEND KOLVEX_WEB_PAGE_OUTPUTS ${CMAKE_BINARY_DIR}/${file})
endforeach()
add_custom_target(kolvex_web_page ALL DEPENDS ${KOLVEX_WEB_PAGE_OUTPUTS})

# The browser test: Debian's chromium driven by playwright-core (npm ci in
# web/ first). Off unless asked for, since it needs both.
option(KOLVEX_WEB_E2E "Register the browser test of the web page with ctest" OFF)
if(KOLVEX_WEB_E2E)
  find_program(NODE_EXECUTABLE node REQUIRED)
  enable_testing()
  add_test(NAME web.e2e COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/e2e.test.mjs
                                ${CMAKE_BINARY_DIR})
  set_tests_properties(web.e2e PROPERTIES TIMEOUT 180)
endif()
