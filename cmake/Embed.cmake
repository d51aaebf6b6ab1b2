# clerivo_embed(TARGET NAME FILE [padded]): compiles FILE into TARGET as base64 text returned
# by std::string assets::NAME(). "padded" puts a line break and blanks around the text.
if(CMAKE_CROSSCOMPILING)
  # The host build's tool: pass -DCLERIVO_EMBED_TOOL=<host build>/embed_base64.
  if(NOT CLERIVO_EMBED_TOOL)
    message(FATAL_ERROR "cross-compiling needs CLERIVO_EMBED_TOOL, the host build's embed_base64")
  endif()
else()
  add_executable(embed_base64 ${CMAKE_SOURCE_DIR}/tools/embed_base64.cpp ${CMAKE_SOURCE_DIR}/assets/base64.cpp)
  target_include_directories(embed_base64 PRIVATE ${CMAKE_SOURCE_DIR})
  set(CLERIVO_EMBED_TOOL embed_base64)
endif()

function(clerivo_embed target name file)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/embedded
    COMMAND ${CLERIVO_EMBED_TOOL} ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${output} ${name} ${ARGN}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${CLERIVO_EMBED_TOOL}
    COMMENT "Embedding ${file} as ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
