# The one version number (project() in the top CMakeLists.txt) goes from here into the
# packages (scripts/package.sh reads version.txt in the build directory) and, on Windows,
# into the executable's version resource.
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/version.txt" CONTENT "${PROJECT_VERSION}\n")
# The AppUserModelID likewise: into the program and, through app-user-model-id.txt, into the
# MSI's shortcut.
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/app-user-model-id.txt" CONTENT "${CLERIVO_APP_USER_MODEL_ID}\n")

configure_file("${PROJECT_SOURCE_DIR}/app/version.rc.in" "${CMAKE_BINARY_DIR}/clerivo_version.rc" @ONLY)
if(CLERIVO_PLATFORM STREQUAL "win32" AND TARGET Clerivo)
  target_sources(Clerivo PRIVATE "${CMAKE_BINARY_DIR}/clerivo_version.rc")
  target_compile_definitions(Clerivo PRIVATE CLERIVO_APP_USER_MODEL_ID="${CLERIVO_APP_USER_MODEL_ID}")
endif()
