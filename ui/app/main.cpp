// Process entry. The host service, windows and tray are not part of this build yet, so every
// start other than --help ends with a plain message.

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "Usage: quillmarsh [options]\n"
    "\n"
    "Quillmarsh keeps a searchable history of everything you copy.\n"
    "\n"
    "Options:\n"
    "  --help    show this text and exit\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage.data(), stdout);
            return 0;
        }
    }
    std::fputs("Quillmarsh: this build cannot run yet; only --help is available.\n", stderr);
    return 1;
}
