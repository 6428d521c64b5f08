# .delva project files.
delva_add_fuzzer(NAME delva_project
  SOURCES targets/delva_project.cpp
  LIBS storage fuzz_support
  DICT dict/delva_project.dict
  MAX_LEN 8192)
