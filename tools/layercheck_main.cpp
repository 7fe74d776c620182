// A step of the launcher's build: fails when one of its objects uses a
// symbol of a layer above its own (tools/layercheck.h).
//
// usage: layercheck LIST   (LIST: "folder object" a line)
#include <cstdio>

#include "tools/layercheck.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: layercheck LIST\n");
        return 2;
    }
    auto objects = layercheck::read_list(argv[1]);
    if (objects.empty()) {
        std::fprintf(stderr, "layercheck: no objects in %s\n", argv[1]);
        return 1;
    }
    auto problems = layercheck::upward_uses(objects);
    for (const std::string& p : problems) std::fprintf(stderr, "layercheck: %s\n", p.c_str());
    if (problems.empty()) std::printf("layercheck: %zu objects, every symbol used from its own layer or one below\n", objects.size());
    return problems.empty() ? 0 : 1;
}
