# The command line of the program.
target_link_libraries(orvexfe_core PUBLIC command)
target_compile_definitions(orvexfe_core PRIVATE ORVEXFE_VERSION="${PROJECT_VERSION}")
# The program's front ends: the terminal loop and the window with its CPU and
# GPU backends.
target_link_libraries(orvexfe_core PUBLIC gfx_terminal gfx_gpu)
