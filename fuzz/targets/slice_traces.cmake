# The plan view's slice over trace samples and positions from disk.
delva_add_fuzzer(NAME slice_traces
  SOURCES targets/slice_traces.cpp
  LIBS planview fuzz_support
  MAX_LEN 16384)
