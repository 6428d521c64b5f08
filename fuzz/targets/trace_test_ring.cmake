# The trace test's reading of single traces out of the sample ring.
delva_add_fuzzer(NAME trace_test_ring
  SOURCES targets/trace_test_ring.cpp ${PROJECT_SOURCE_DIR}/acquisition/TraceRingReader.cpp
  LIBS link
  DICT dict/link_frames.dict
  MAX_LEN 8192)
target_include_directories(fuzz_trace_test_ring PRIVATE ${PROJECT_SOURCE_DIR}/acquisition)
