// aehost: loads a plug-in into the host stand-in and drives it from the
// command line, one step per argument, for trying the plug-in by hand:
//
//   aehost PLUGIN [footage=FILE...] [layer] [menu] [command=N] [idle=N]
//                 [import=FILE] [wait=SECONDS]
//
// footage= makes a footage item of the files (a numbered file collects its
// numbered siblings) and makes it active; layer puts it into a new
// composition and selects that layer. The reports and the menu are printed.
// The plug-in shows its own windows (the file dialog, the progress window),
// as in the real host: they need a display, or QT_QPA_PLATFORM=offscreen.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "aehost/driver.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: aehost PLUGIN [step...]\n");
        return 2;
    }
    aehost::Host host;
    // Not the stand-in's scripted windows: nobody is there to script them.
    host.refuse_suite("Sorvane Dialog Suite", 1);
    aehost::Driver driver(host);
    try {
        std::printf("entry: %d\n", driver.load(argv[1]));
        aehost::Item* footage = nullptr;
        std::size_t reported = 0;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            const auto eq = arg.find('=');
            const std::string key = arg.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
            if (key == "footage") {
                footage = host.add_footage(value, aehost::numbered_siblings(value), 640, 480);
                driver.set_active(footage);
            } else if (key == "layer" && footage) {
                aehost::Item* comp = host.add_comp("Comp", 640, 480, {30, 1}, {300, 30});
                driver.set_active(nullptr, host.add_layer(comp->comp.get(), footage));
            } else if (key == "menu") {
                driver.update_menus();
                for (const aehost::MenuEntry* e : driver.commands())
                    std::printf("%s %s\n", e->enabled ? "[x]" : "[ ]", e->name.c_str());
            } else if (key == "command") {
                std::printf("handled: %d\n", driver.invoke(driver.command(std::atoi(value.c_str()))));
            } else if (key == "idle") {
                driver.idle(std::atoi(value.c_str()));
            } else if (key == "import") {
                std::printf("imported: %s\n", driver.import_file(value) ? "yes" : "no");
            } else if (key == "wait") {
                for (int s = 0; s < std::atoi(value.c_str()) * 10; ++s) {
                    driver.idle();
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            } else {
                std::fprintf(stderr, "unknown step %s\n", arg.c_str());
                return 2;
            }
            for (; reported < host.reports.size(); ++reported)
                std::printf("report: %s\n", host.reports[reported].c_str());
        }
        driver.shut_down();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "aehost: %s\n", e.what());
        return 1;
    }
    return 0;
}
