// The local server as a program. It prints its port and its certificate's fingerprint, and runs until its standard
// input ends.
#include <cstdio>

#include "testkit/src/local_server.h"

int main() {
    qn::testkit::LocalServer server;
    fmt::print("{} {}\n", server.info().port, server.info().cert_sha256);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
}
