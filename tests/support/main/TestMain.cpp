// main() of a folder's test program: runs the test its first argument names with the rest of the
// arguments (Qt Test's own options), or the only test if there is one.
#include "TestRegistry.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
std::map<std::string, OuxunTest::Run> &tests()
{
    static std::map<std::string, OuxunTest::Run> listed;
    return listed;
}
} // namespace

bool OuxunTest::list(const char *file, Run run)
{
    std::string name(file);
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    tests().emplace(std::move(name), run);
    return true;
}

int main(int argc, char *argv[])
{
    if (argc > 1) {
        if (const auto found = tests().find(argv[1]); found != tests().end()) {
            std::vector<char *> rest{argv[0]};
            rest.insert(rest.end(), argv + 2, argv + argc);
            rest.push_back(nullptr);
            return found->second(argc - 1, rest.data());
        }
    }
    const bool help = argc > 1 && (std::strcmp(argv[1], "-help") == 0 || std::strcmp(argv[1], "--help") == 0);
    if (tests().size() == 1 && !help)
        return tests().begin()->second(argc, argv);
    std::fprintf(help ? stdout : stderr, "Usage: %s <test> [Qt Test options]\nTests:\n", argv[0]);
    for (const auto &[name, run] : tests())
        std::fprintf(help ? stdout : stderr, "  %s\n", name.c_str());
    return help ? 0 : 2;
}
