#include "orvexfe/entry.hpp"

int main(int argc, char** argv) { return orvexfe::run(argc, argv); }
