# Survey scene files (--scene of the simulators), the walk and the traces over them.
delva_add_fuzzer(NAME survey_scene
  SOURCES targets/survey_scene.cpp
  LIBS simulator fuzz_support
  SEEDS ${PROJECT_SOURCE_DIR}/docs/examples/demo-site.scene
  DICT dict/survey_scene.dict
  MAX_LEN 16384)
