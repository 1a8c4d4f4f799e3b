# The command line of the program.
target_link_libraries(orvexfe_core PUBLIC command)
target_compile_definitions(orvexfe_core PRIVATE ORVEXFE_VERSION="${PROJECT_VERSION}")
