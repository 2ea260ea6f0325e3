// zelmo-hall with the tests' stand-in verifier, for the load and fault tests of the server.
#include "hall/server.h"
#include "tests/hall/fake_verifier.h"

int main(int argc, char** argv) { return hall::serveMain(argc, argv, hall_testing::fakeVerify); }
