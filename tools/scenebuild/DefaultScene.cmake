# Where the build puts the default scene document (made by the target
# dp_default_scene in tools/scenebuild); include from any folder.
set(DP_DEFAULT_SCENE_FILE ${CMAKE_BINARY_DIR}/resources/default_scene/default_scene.kwd)
