# Resource modules built at build time from a manifest (format: manifest.h).
#
# dp_resource_module(NAME file.dll MANIFEST manifest.txt [DEPENDS targets...])
#   builds DP_MODULE_OUTPUT_DIR/NAME with dp_modbuild; the target
#   dp_module_<NAME without dots> builds it with `all`. DEPENDS names targets
#   that make files the manifest lists.
# dp_place_resource_modules(TARGET exe MODULES file.dll...)
#   copies built modules next to an executable, where the program looks for
#   them at run time (the module directory; DRIFTPANE_MODULE_DIR overrides).
#   Call it in the directory that defines the modules.
set(DP_MODULE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/modules CACHE INTERNAL "Folder of the built resource modules")

function(dp_module_target_name out name)
  string(MAKE_C_IDENTIFIER "${name}" id)
  set(${out} dp_module_${id} PARENT_SCOPE)
endfunction()

function(dp_resource_module)
  cmake_parse_arguments(A "" "NAME;MANIFEST" "DEPENDS" ${ARGN})
  if(NOT A_NAME OR NOT A_MANIFEST)
    message(FATAL_ERROR "dp_resource_module needs NAME and MANIFEST")
  endif()
  get_filename_component(manifest ${A_MANIFEST} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${DP_MODULE_OUTPUT_DIR}/${A_NAME})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DP_MODULE_OUTPUT_DIR}
    COMMAND dp_modbuild --depfile ${out}.d ${manifest} ${out}
    DEPENDS dp_modbuild ${manifest} ${A_DEPENDS}
    DEPFILE ${out}.d
    COMMENT "Building resource module ${A_NAME}"
    VERBATIM)
  dp_module_target_name(tgt ${A_NAME})
  add_custom_target(${tgt} ALL DEPENDS ${out})
endfunction()

function(dp_place_resource_modules)
  cmake_parse_arguments(A "" "TARGET" "MODULES" ${ARGN})
  get_target_property(dir ${A_TARGET} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    get_target_property(dir ${A_TARGET} BINARY_DIR)
  endif()
  set(outs)
  set(deps)
  foreach(m ${A_MODULES})
    dp_module_target_name(tgt ${m})
    add_custom_command(OUTPUT ${dir}/${m}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${DP_MODULE_OUTPUT_DIR}/${m} ${dir}/${m}
      DEPENDS ${DP_MODULE_OUTPUT_DIR}/${m} ${tgt}
      VERBATIM)
    list(APPEND outs ${dir}/${m})
  endforeach()
  add_custom_target(${A_TARGET}_resource_modules ALL DEPENDS ${outs})
  add_dependencies(${A_TARGET} ${A_TARGET}_resource_modules)
endfunction()
