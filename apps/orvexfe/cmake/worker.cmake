# The worker thread talks to the UI over the shared channel library.
target_link_libraries(orvexfe_core PUBLIC chan)
