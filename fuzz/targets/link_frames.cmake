# Frame receive path: one frame, and a sequence of frames with the ring drained.
delva_add_fuzzer(NAME link_frame
  SOURCES targets/link_frames.cpp
  LIBS link
  DICT dict/link_frames.dict
  MAX_LEN 2048)
target_compile_definitions(fuzz_link_frame PRIVATE DELVA_FUZZ_ONE_FRAME)

delva_add_fuzzer(NAME link_frames
  SOURCES targets/link_frames.cpp
  LIBS link
  DICT dict/link_frames.dict
  MAX_LEN 8192)
