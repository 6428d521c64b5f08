# Marker keys ("Mrk_Active", "Markers", "Marker Text") from the settings file.
delva_add_fuzzer(NAME marker_settings
  SOURCES targets/marker_settings.cpp
  LIBS acquisition core Qt6::Core fuzz_support
  DICT dict/marker_settings.dict
  MAX_LEN 4096)
