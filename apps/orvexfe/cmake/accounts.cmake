# Accounts, login, the live log stream and log lines: Unicode white space and
# lower-casing from the filter library, channels between threads.
target_link_libraries(orvexfe_core PUBLIC filter_query chan)
