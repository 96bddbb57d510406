# Builds the web UI with the service origin of this build tree and exposes the output folder
# to the asset table generator:
#   OMBREL_UI_DIST_DIR   folder of the built UI (index.html and assets/)
#   target ombrel_ui     runs the UI build when any UI source changed
if(NOT EXISTS "${CMAKE_SOURCE_DIR}/ui/package.json")
  return()
endif()

find_program(NPM_EXECUTABLE npm REQUIRED)
set(OMBREL_UI_DIST_DIR "${CMAKE_BINARY_DIR}/ui-dist" CACHE INTERNAL "")

file(GLOB OMBREL_UI_TOP CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/ui/*.*")
set(OMBREL_UI_SOURCES ${OMBREL_UI_TOP})
foreach(sub app foundation casework people insights settings public assets)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/ui/${sub}/*")
  list(APPEND OMBREL_UI_SOURCES ${found})
endforeach()
list(FILTER OMBREL_UI_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")

add_custom_command(
  OUTPUT "${OMBREL_UI_DIST_DIR}/index.html"
  COMMAND ${CMAKE_COMMAND} -E env "OMBREL_SERVICE_ORIGIN=${OMBREL_SERVICE_ORIGIN}"
          ${NPM_EXECUTABLE} run --silent build -- --outDir "${OMBREL_UI_DIST_DIR}" --emptyOutDir
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/ui"
  DEPENDS ${OMBREL_UI_SOURCES}
  COMMENT "Building the web UI"
  VERBATIM)
add_custom_target(ombrel_ui DEPENDS "${OMBREL_UI_DIST_DIR}/index.html")
