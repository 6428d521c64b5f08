# PROFILE.qc.json records, as delva qc reads them.
delva_add_fuzzer(NAME qc_json
  SOURCES targets/qc_json.cpp
  LIBS storage fuzz_support
  DICT dict/qc_json.dict
  MAX_LEN 16384)
