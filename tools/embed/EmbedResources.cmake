# The program's own resources, compiled into a target as a table keyed by
# (type, id) and found with res::FindProgramResource.
#
# dp_embed_resources(TARGET tgt [ENTRIES type id file [type id file ...]]
#                    [MANIFEST file...] [DEPENDS targets-or-files...])
#   type: RCDATA, a decimal type id or a name such as DZQ; id: 1..65535;
#   file: relative to the calling folder, or absolute (a file that another
#   tool makes at build time: name its target in DEPENDS). ENTRIES are
#   language-neutral (0).
#   MANIFEST: a list in the module manifest's form (TYPE ID FILE [LANGUAGE],
#   tools/modbuild/manifest.h), files relative to the manifest; for
#   resources in several languages, or made by a tool that writes the list.
#   Its files are read when it changes, so a tool that rewrites them
#   rewrites it too.
#   Call it in the folder that defines `tgt` (an executable or an OBJECT
#   library, so that the table's registration is linked in). Include this
#   file from any folder; dp_embed itself is defined in tools/embed.
function(dp_embed_resources)
  cmake_parse_arguments(A "" "TARGET" "ENTRIES;MANIFEST;DEPENDS" ${ARGN})
  list(LENGTH A_ENTRIES n)
  math(EXPR rem "${n} % 3")
  list(LENGTH A_MANIFEST m)
  if(NOT A_TARGET OR (n EQUAL 0 AND m EQUAL 0) OR NOT rem EQUAL 0)
    message(FATAL_ERROR "dp_embed_resources(TARGET tgt [ENTRIES type id file ...] [MANIFEST file...])")
  endif()
  set(args)
  set(files)
  foreach(manifest ${A_MANIFEST})
    get_filename_component(manifest ${manifest} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND args --manifest ${manifest})
    list(APPEND files ${manifest})
  endforeach()
  math(EXPR last "${n} - 1")
  if(n EQUAL 0)
    set(last 0)
    set(A_ENTRIES)
  endif()
  foreach(i RANGE 0 ${last} 3)
    if(n EQUAL 0)
      break()
    endif()
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET A_ENTRIES ${i} type)
    list(GET A_ENTRIES ${j} id)
    list(GET A_ENTRIES ${k} file)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND args ${type} ${id} ${file})
    list(APPEND files ${file})
  endforeach()
  get_property(count TARGET ${A_TARGET} PROPERTY DP_EMBED_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR next "${count} + 1")
  set_property(TARGET ${A_TARGET} PROPERTY DP_EMBED_COUNT ${next})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${A_TARGET}_resources_${count}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND dp_embed ${out} ${args}
    DEPENDS dp_embed ${files} ${A_DEPENDS}
    COMMENT "Embedding resources into ${A_TARGET}"
    VERBATIM)
  target_sources(${A_TARGET} PRIVATE ${out})
  target_link_libraries(${A_TARGET} PUBLIC dp_res)
endfunction()
