#pragma once

namespace orvexfe {

// The program: parses the command line and runs the client. Returns the exit status.
int run(int argc, char** argv);

}  // namespace orvexfe
