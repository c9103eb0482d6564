# Stages one resource folder of the source tree (engine/, extension/, mcp/) into share/talvoren
# as an installed copy holds it: without tests, the test tooling beside them (the package files
# and node_modules of the extension's tests) and caches. The copy is made afresh, so files
# deleted from the source tree leave the staged tree too.
#   cmake -DSOURCE=<folder> -DDESTINATION=<staged folder> -P stagefolder.cmake
file(REMOVE_RECURSE "${DESTINATION}")
file(COPY "${SOURCE}/" DESTINATION "${DESTINATION}"
  PATTERN "tests" EXCLUDE
  PATTERN "node_modules" EXCLUDE
  PATTERN "package.json" EXCLUDE
  PATTERN "package-lock.json" EXCLUDE
  PATTERN "__pycache__" EXCLUDE)
