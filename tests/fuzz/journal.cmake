# Random journals of interrupted writes in place, beside files in every state
# such a write leaves and in others, through the finisher that reads them.
if(CLIENT_BUILD_FUZZ)
  client_fuzz_target(fuzz_journal ${CMAKE_CURRENT_SOURCE_DIR}/journal_fuzz.cpp platform_base)
endif()
