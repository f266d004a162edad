// zelk: the full-screen FTP client.
#include "client/startup.h"

int main(int argc, char** argv) {
    init(argc, argv);
    main_loop();
}
