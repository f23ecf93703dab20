# Writes the page's service worker once every file of the page is in dist/:
# each file it keeps for offline use with the SHA-256 of its bytes, and the
# version of the whole page made from them, so that a change to any file is
# a new service worker (which the browser installs beside the old one).
#
#   cmake -DDIST=dir -DTEMPLATE=web/kolvex_sw.js -DFILES=a|b|c -P service_worker.cmake
# "./" in FILES is the page's own address, which is index.html.
string(REPLACE "|" ";" files "${FILES}")
set(listing "")
set(entries "")
foreach(name ${files})
  set(path "${DIST}/${name}")
  if(name STREQUAL "./")
    set(path "${DIST}/index.html")
  endif()
  file(SHA256 "${path}" hash)
  string(APPEND listing "${name} ${hash}\n")
  string(APPEND entries "\n  [\"${name}\", \"${hash}\"],")
endforeach()
# The worker's own code is part of the version: a new worker never shares
# (nor, failing, deletes) the cache of the one it follows.
file(SHA256 "${TEMPLATE}" worker_hash)
string(APPEND listing "kolvex_sw.js ${worker_hash}\n")
string(SHA256 version "${listing}")
string(SUBSTRING "${version}" 0 16 KOLVEX_WEB_VERSION)
set(KOLVEX_WEB_OFFLINE_FILES "${entries}\n")
# Written beside and moved into place, so that a server never hands out half
# a service worker.
configure_file("${TEMPLATE}" "${DIST}/kolvex_sw.js.new" @ONLY)
file(RENAME "${DIST}/kolvex_sw.js.new" "${DIST}/kolvex_sw.js")
