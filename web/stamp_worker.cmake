# Writes the service worker into the site with the build's version: a hash
# of the site's files, so that a new build is a new worker and a new cache.
#   cmake -DSITE=dir -DSOURCE=sw.js -P stamp_worker.cmake
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(hashes "")
foreach(file ${files})
    file(SHA256 ${SITE}/${file} hash)
    string(APPEND hashes "${file} ${hash}\n")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 SITE_VERSION)
configure_file(${SOURCE} ${SITE}/sw.js @ONLY)
