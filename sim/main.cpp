// 7300sim: the simulated Kavren 7300 analyzer on a pseudo-terminal.
#include "sim/analyzer.h"
#include "sim/serve.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // options_parse does not know --version and would ask for its value, so it is caught first.
    if (argc == 2 && !strcmp(argv[1], "--version")) {
        printf("7300sim %s\n", KV_VERSION);
        return 0;
    }
    SIM_OPTIONS opt;
    std::string error;
    int r = options_parse(argc, argv, &opt, &error);
    if (r == 1) {
        fputs(options_usage(), stdout);
        return 0;
    }
    if (r < 0) {
        fprintf(stderr, "7300sim: %s\n%s", error.c_str(), options_usage());
        // Status 2 means a bad command line; sim_serve returns 1 when it cannot start.
        return 2;
    }
    return sim_serve(opt);
}
