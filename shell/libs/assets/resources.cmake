# quillmere_embed_resources(<target> <symbol> <file> [<symbol> <file>...]): compiles each file into <target> as
# `quillmere::resource::<symbol>`, a std::string_view of its bytes, regenerated when the file changes.
function(quillmere_embed_resources target)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs symbol input)
    get_filename_component(input "${input}" ABSOLUTE)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/resource_${symbol}.cpp")
    add_custom_command(OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
              -P ${QUILLMERE_ASSETS_DIR}/embed_resource.cmake
      DEPENDS "${input}" ${QUILLMERE_ASSETS_DIR}/embed_resource.cmake
      COMMENT "Embedding ${input}"
      VERBATIM)
    target_sources(${target} PRIVATE "${output}")
  endwhile()
endfunction()
