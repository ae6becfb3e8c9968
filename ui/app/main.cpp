// The quillmarsh program.

#include "ui/app/run_flow.h"

int main(int argc, char** argv) {
    return qm::process_main(argc, argv);
}
